// Files of the game directory: names without regard to case, 128-byte record files, append-only
// files, the number reader.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/host/files.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory that goes away with the object. Its helpers use the standard
// streams rather than the classes under test, so the bytes written and compared do not depend on
// the code being checked.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable string; the pointer it returns
    // leads into that string and is copied into path before the string dies.
    std::string pattern = (fs::temp_directory_path() / "zv-files-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Deleting entries takes write and search rights on the directory, so the owner's are restored
    // first. The error_code overloads keep a failed cleanup from throwing out of the destructor.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  void write(const std::string& name, std::string_view bytes) const {
    // Truncation lets a loop reuse one name for case after case, and the explicit length lets zero
    // bytes through. The stream is a temporary, so the file is flushed and closed before the
    // caller opens it.
    std::ofstream(path / name, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file; tests that
  // care about the difference check for existence separately.
  std::string bytes(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t entries() const { return size_t(std::distance(fs::directory_iterator(path), {})); }
};

// The message of the FileError that `action` throws, or "" when it throws none.
std::string fileErrorOf(const std::function<void()>& action) {
  // Only FileError is turned into text; another exception type passes through and fails the test.
  // Since no error gives "", comparing with an expected message also catches an action that
  // wrongly succeeds.
  try {
    action();
  } catch (const FileError& e) {
    return e.what();
  }
  return "";
}

// ---- number reader ------------------------------------------------------------------------------

struct ReadCase {
  const char* what;
  std::string text;
  // The expected values; their count also limits how far the test reads.
  std::vector<double> items;
};

// A comma or line end closes an item, and an item closed with nothing in it reads as 0. So
// "3,-4,12,\r\n0" has five items: the comma closes 12 and the CR LF closes an empty one. Blanks
// beside a comma or line end belong to it, which is why "3 ,\r\n4" gives 3, 0, 4. A single
// separator at the very end adds nothing: "12," is just 12, while "12\r\n\r\n" is 12 and 0.
const ReadCase kReadCases[] = {
    {"blanks", "3 -4 12 0", {3, -4, 12, 0}},
    {"commas", "3,-4,12,0", {3, -4, 12, 0}},
    {"CR LF lines", "3\r\n-4\r\n12\r\n0", {3, -4, 12, 0}},
    {"LF lines, LF at the end", "3\n-4\n12\n0\n", {3, -4, 12, 0}},
    {"lone CR", "3\r-4", {3, -4}},
    {"comma at a line end", "3,-4,12,\r\n0", {3, -4, 12, 0, 0}},
    {"blanks around commas", "3 , -4\t,12  ,0", {3, -4, 12, 0}},
    {"blanks before line ends", "3  \r\n-4\t\r\n12 \n0", {3, -4, 12, 0}},
    {"blanks, comma, line end", "3 ,\r\n4", {3, 0, 4}},
    {"many blanks", "3     -4", {3, -4}},
    {"two commas", "1,,2", {1, 0, 2}},
    {"leading comma", ",5", {0, 5}},
    {"empty line", "1\r\n\r\n2", {1, 0, 2}},
    {"all-blank line", "1\r\n  \t \r\n2", {1, 0, 2}},
    {"one line end after the last", "12\r\n", {12}},
    {"two line ends after the last", "12\r\n\r\n", {12, 0}},
    {"blanks after the last", "12   ", {12}},
    {"comma after the last", "12,", {12}},
    {"empty file", "", {}},
    {"only blanks", "  ", {0}},
    {"fractions and exponents", "1.5 -.25 7. 2E3 1d2 +7 -1e-400", {1.5, -0.25, 7, 2000, 100, 7, 0}},
};

TEST(FilesNumberReader, ReadsItemsAndEndsWhereNothingRemains) {
  TempDir dir;
  GameFiles files(dir.path);
  for (const auto& c : kReadCases) {
    SCOPED_TRACE(c.what);
    dir.write("numbers.dat", c.text);
    NumberReader reader(files, "numbers.dat");
    // Reading stops one item beyond the expected count, so a reader that never reports its end
    // fails the comparison below instead of looping forever.
    std::vector<double> got;
    while (!reader.atEnd() && got.size() <= c.items.size()) got.push_back(reader.next());
    // The doubles are compared exactly. The last case underflows on -1e-400, and a negative zero
    // would still equal the 0 in the table.
    EXPECT_EQ(got, c.items);
    EXPECT_EQ(fileErrorOf([&] { reader.next(); }), "numbers.dat: reading past the end of the file");
  }
}

struct BadCase {
  const char* what;
  std::string text;
  size_t goodItems;     // read before the error
  std::string problem;  // the message, after the file name
};

// Items are numbered from 1, so one good item puts the error at item 2. The message quotes at most
// 20 characters, then "...", and shows each of the three unprintable bytes as "?". The garbage
// string needs its explicit length of 6 because it contains a zero byte. Too large a number is an
// error, unlike the underflow to 0 accepted above.
const BadCase kBadCases[] = {
    {"letters", "1,abc,3", 1, "item 2 is not a number: \"abc\""},
    {"letters after digits", "12x", 0, "item 1 is not a number: \"12x\""},
    {"two points", "1.2.3", 0, "item 1 is not a number: \"1.2.3\""},
    {"two signs", "--5", 0, "item 1 is not a number: \"--5\""},
    {"sign alone", "4 +", 1, "item 2 is not a number: \"+\""},
    {"point alone", ".", 0, "item 1 is not a number: \".\""},
    {"exponent without digits", "1e", 0, "item 1 is not a number: \"1e\""},
    {"binary garbage", std::string("7\r\n\0\x01\xff", 6), 1, "item 2 is not a number: \"???\""},
    {"long garbage is cut", "0123456789abcdefghijKLMNOP", 0, "item 1 is not a number: \"0123456789abcdefghij...\""},
    {"too large", "1e999", 0, "item 1 is out of range: \"1e999\""},
    {"very long item", std::string(100000, '1'), 0,
     "item 1 is longer than 256 characters: \"11111111111111111111...\""},
};

TEST(FilesNumberReader, RefusesWhatIsNotADecimalNumber) {
  TempDir dir;
  GameFiles files(dir.path);
  for (const auto& c : kBadCases) {
    SCOPED_TRACE(c.what);
    dir.write("numbers.dat", c.text);
    // Constructed outside fileErrorOf: opening must succeed even when the first item is bad, as
    // the error belongs to the call of next that reaches it.
    NumberReader reader(files, "numbers.dat");
    for (size_t i = 0; i < c.goodItems; ++i) reader.next();
    EXPECT_EQ(fileErrorOf([&] { reader.next(); }), "numbers.dat: " + c.problem);
  }
}

TEST(FilesNumberReader, OpeningNeedsAReadableFile) {
  TempDir dir;
  GameFiles files(dir.path);
  EXPECT_EQ(fileErrorOf([&] { NumberReader(files, "Bixku.dat"); }),
            "Bixku.dat: cannot open: No such file or directory");
  EXPECT_FALSE(files.exists("Bixku.dat")) << "reading must not create the file";
  fs::create_directory(dir.path / "Bixku.dat");
  // The directory is found despite the different case, yet the message carries the name as the
  // caller spelled it.
  EXPECT_EQ(fileErrorOf([&] { NumberReader(files, "bixku.DAT"); }), "bixku.DAT: cannot open: Is a directory");
}

// ---- record files -------------------------------------------------------------------------------

TEST(FilesRecordFile, MissingFileIsCreatedEmptyAndReadsZero) {
  TempDir dir;
  GameFiles files(dir.path);
  {
    // The inner scope closes the file before its size is checked; a size of 0 shows that reading
    // absent records does not extend it.
    RecordFile file(files, "DORaz.dat");
    EXPECT_EQ(file.readInt16(1), 0);
    EXPECT_EQ(file.readInt16(2), 0);
    EXPECT_EQ(file.readSingle(1), 0.0f);
  }
  ASSERT_TRUE(fs::is_regular_file(dir.path / "DORaz.dat"));
  EXPECT_EQ(fs::file_size(dir.path / "DORaz.dat"), 0u);
}

TEST(FilesRecordFile, WritesExactlyTheValueBytes) {
  TempDir dir;
  GameFiles files(dir.path);
  {
    // Record n starts at byte (n - 1) * 128, so record 2 starts at 128. The value 0x0102 is stored
    // low byte first as 02 01, and the file ends at 130 bytes, not padded to a full record.
    RecordFile file(files, "DORaz.dat");
    file.writeInt16(2, 0x0102);
  }
  std::string expected(130, '\0');
  expected[128] = '\x02';
  expected[129] = '\x01';
  EXPECT_EQ(dir.bytes("DORaz.dat"), expected) << "record 2 alone: a zero gap, then two bytes";
  {
    // Opening an existing file keeps its contents: record 2 must survive the write of -2, stored
    // as FE FF, to record 1.
    RecordFile file(files, "DORaz.dat");
    file.writeInt16(1, -2);
    EXPECT_EQ(file.readInt16(1), -2);
    EXPECT_EQ(file.readInt16(2), 0x0102);
  }
  expected[0] = '\xfe';
  expected[1] = '\xff';
  EXPECT_EQ(dir.bytes("DORaz.dat"), expected);

  // Bytes around a write stay as they were, and a longer file keeps its length.
  dir.write("long.dat", std::string(300, 'x'));
  // The temporary closes the file at the end of this statement, before the bytes are read back.
  RecordFile(files, "long.dat").writeInt16(2, 0x4142);
  std::string longExpected(300, 'x');
  longExpected[128] = '\x42';
  longExpected[129] = '\x41';
  EXPECT_EQ(dir.bytes("long.dat"), longExpected);
}

TEST(FilesRecordFile, ReadsLittleEndianAndZeroBeyondTheEnd) {
  TempDir dir;
  GameFiles files(dir.path);
  std::string bytes(130, '\0');
  bytes.replace(0, 4, "\x00\x00\xc0\x3f", 4);  // 1.5f
  bytes.replace(128, 2, "\x34\x82", 2);
  dir.write("Bixm1.dat", bytes);
  RecordFile file(files, "Bixm1.dat");
  EXPECT_EQ(file.readSingle(1), 1.5f);
  // 0x8234 has its top bit set, so as a signed 16-bit value it is 33332 - 65536 = -32204.
  EXPECT_EQ(file.readInt16(2), int16_t(0x8234 - 0x10000));
  // Filled with 9 so that bytes the read leaves untouched would show. Record 2 holds only two
  // bytes here, and the other two must come back as 0.
  unsigned char partial[4] = {9, 9, 9, 9};
  file.read(2, partial, sizeof partial);
  EXPECT_EQ(std::vector<unsigned char>(partial, partial + 4), (std::vector<unsigned char>{0x34, 0x82, 0, 0}));
  EXPECT_EQ(file.readSingle(3), 0.0f);
}

TEST(FilesRecordFile, LargeFileIsReadInPlace) {
  TempDir dir;
  GameFiles files(dir.path);
  // With 128-byte records this is 8388608, whose record ends exactly at the 1 GiB mark. Writing it
  // leaves the length alone, and the next record lies wholly past the end and reads 0.
  constexpr int kLastRecord = (1 << 30) / kRecordLength;  // a 1 GiB file, sparse on disk
  dir.write("big.dat", "");
  fs::resize_file(dir.path / "big.dat", uintmax_t(kLastRecord) * kRecordLength);
  RecordFile(files, "big.dat").writeInt16(kLastRecord, 1234);
  RecordFile file(files, "big.dat");
  EXPECT_EQ(file.readInt16(kLastRecord), 1234);
  EXPECT_EQ(file.readInt16(kLastRecord + 1), 0);
  EXPECT_EQ(fs::file_size(dir.path / "big.dat"), uintmax_t(kLastRecord) * kRecordLength);
}

TEST(FilesRecordFile, RefusesRecordsBelowOneAndUseAfterClose) {
  TempDir dir;
  GameFiles files(dir.path);
  RecordFile file(files, "DORaz.dat");
  EXPECT_EQ(fileErrorOf([&] { file.readInt16(0); }), "DORaz.dat: record 0 does not exist");
  EXPECT_EQ(fileErrorOf([&] { file.writeInt16(-1, 5); }), "DORaz.dat: record -1 does not exist");
  EXPECT_EQ(fs::file_size(dir.path / "DORaz.dat"), 0u);
  file.close();
  EXPECT_EQ(fileErrorOf([&] { file.readInt16(1); }), "DORaz.dat: the file is closed");
}

TEST(FilesRecordFile, DirectoryInPlaceOfTheFile) {
  TempDir dir;
  GameFiles files(dir.path);
  fs::create_directory(dir.path / "DORaz.dat");
  EXPECT_EQ(fileErrorOf([&] { RecordFile(files, "doraz.dat"); }), "doraz.dat: cannot open: Is a directory");
}

// Runs `check` in a child process without the rights of root, so that file permissions hold; the
// child fails with the text `check` returns when that is not empty.
void expectAsOrdinaryUser(const std::function<std::string()>& check) {
  // A failed expectation inside the child would not reach the parent, so the result travels as
  // exit code and stderr text. Root is left in the order groups, group id, user id, because after
  // setuid the process could no longer change its groups. The empty pattern accepts any stderr
  // output.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
          std::fputs("cannot leave root\n", stderr);
          // Code 2 keeps a failed switch of user apart from a failed check, which exits with 1.
          std::_Exit(2);
        }
        std::string failure = check();
        std::fputs(failure.c_str(), stderr);
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Returns text instead of using EXPECT_EQ because it runs in the child; the trailing newline lets
// several failures be joined.
std::string expectEqual(const std::string& got, const std::string& want) {
  return got == want ? "" : "got \"" + got + "\", want \"" + want + "\"\n";
}

TEST(FilesRecordFile, PermissionsAreHonoured) {
  TempDir dir;
  // mkdtemp creates the directory for its owner alone, so a child that has given up root could not
  // reach the files at all without this.
  fs::permissions(dir.path, fs::perms(0755));
  dir.write("Bixklau.dat", std::string("\x07\x00", 2));
  dir.write("secret.dat", "1,2");
  fs::permissions(dir.path / "Bixklau.dat", fs::perms(0444));
  fs::permissions(dir.path / "secret.dat", fs::perms(0));
  GameFiles files(dir.path);
  expectAsOrdinaryUser([&] {
    std::string failures;
    // Opening a file without write permission must succeed; the refusal comes with the first
    // write.
    RecordFile readOnly(files, "Bixklau.dat");
    if (readOnly.readInt16(1) != 7) failures += "read-only file not read\n";
    failures += expectEqual(fileErrorOf([&] { readOnly.writeInt16(1, 9); }),
                            "Bixklau.dat: cannot write: Permission denied");
    failures += expectEqual(fileErrorOf([&] { RecordFile(files, "secret.dat"); }),
                            "secret.dat: cannot open: Permission denied");
    failures += expectEqual(fileErrorOf([&] { NumberReader(files, "secret.dat"); }),
                            "secret.dat: cannot open: Permission denied");
    failures += expectEqual(fileErrorOf([&] { RecordFile(files, "DORaz.dat"); }),
                            "DORaz.dat: cannot create: Permission denied");
    return failures;
  });
  EXPECT_EQ(dir.bytes("Bixklau.dat"), std::string("\x07\x00", 2));
}

// ---- append-only files --------------------------------------------------------------------------

TEST(FilesAppendOnlyFile, AppendsAtTheEndAndKnowsTheLastByte) {
  TempDir dir;
  fs::path file = dir.path / "log.csv";
  {
    AppendOnlyFile f(file);
    ASSERT_TRUE(f.isOpen()) << f.problem();
    EXPECT_TRUE(f.empty());
    EXPECT_FALSE(f.lastByte().has_value());
    EXPECT_TRUE(f.append("a,b\r\n"));
    EXPECT_FALSE(f.empty());
    EXPECT_EQ(f.lastByte(), '\n');
    EXPECT_TRUE(f.close());
  }
  // Imitates a last line cut short. The old bytes are read into the argument before write
  // truncates the file.
  dir.write("log.csv", dir.bytes("log.csv") + "cut");
  AppendOnlyFile again(file);
  // A last byte other than a newline tells the caller to end the broken line first, as the next
  // append does.
  EXPECT_EQ(again.lastByte(), 't');
  EXPECT_TRUE(again.append("\r\nc,d\r\n"));
  EXPECT_TRUE(again.close());
  EXPECT_EQ(dir.bytes("log.csv"), "a,b\r\ncut\r\nc,d\r\n");
}

TEST(FilesAppendOnlyFile, SaysWhyItCannotOpenInsteadOfThrowing) {
  TempDir dir;
  fs::create_directory(dir.path / "taken");
  // The constructor must not throw here; the reason is kept for problem(), and append then reports
  // false.
  AppendOnlyFile f(dir.path / "taken");
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(f.problem(), std::strerror(EISDIR));
  EXPECT_FALSE(f.append("x"));
  EXPECT_TRUE(fs::is_directory(dir.path / "taken"));
}

// ---- names --------------------------------------------------------------------------------------

TEST(FilesGameFiles, NamesMatchWithoutRegardToCase) {
  TempDir dir;
  GameFiles files(dir.path);
  dir.write("dORAZ.DAT", std::string("\x01\x00", 2));
  EXPECT_EQ(files.resolve("DORaz.dat"), dir.path / "dORAZ.DAT");
  EXPECT_TRUE(files.exists("DORaz.dat"));
  EXPECT_EQ(RecordFile(files, "DORaz.dat").readInt16(1), 1);
  EXPECT_EQ(dir.entries(), 1u) << "the existing file is used, no second one made";

  // With no match in any case, resolve gives the path under the requested spelling and creates
  // nothing.
  EXPECT_EQ(files.resolve("Bixm1.dat"), dir.path / "Bixm1.dat");
  EXPECT_FALSE(files.exists("Bixm1.dat"));

  dir.write("pic.dat", "");
  dir.write("PIC.DAT", "");
  EXPECT_EQ(files.resolve("pic.dat"), dir.path / "pic.dat") << "an exact match wins";
  // Capitals sort before small letters, so PIC.DAT comes ahead of pic.dat. The two names need a
  // file system that tells case apart.
  EXPECT_EQ(files.resolve("Pic.Dat"), dir.path / "PIC.DAT") << "else the first in name order";
}

TEST(FilesGameFiles, RefusesNamesThatAreNotPlainFileNames) {
  TempDir dir;
  // The game directory sits one level down so that a file escaping through "../" would land in dir
  // and be counted.
  fs::create_directory(dir.path / "game");
  GameFiles files(dir.path / "game");
  const std::string names[] = {"", ".", "..", "../escape.dat", "sub/x.dat", "a\\b.dat", "/tmp/x.dat",
                               std::string("a\0b", 3)};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(fileErrorOf([&] { files.resolve(name); }).find("not a plain file name"), std::string::npos);
    EXPECT_FALSE(fileErrorOf([&] { RecordFile(files, name); }).empty());
  }
  EXPECT_EQ(dir.entries(), 1u) << "nothing was created beside the game directory";
  // A default-constructed iterator is the end iterator, so equality means the game directory is
  // still empty.
  EXPECT_EQ(fs::directory_iterator(dir.path / "game"), fs::directory_iterator());
}

}  // namespace
}  // namespace zv
