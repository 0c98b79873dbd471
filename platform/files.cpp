// NOT BUILT YET
#include "platform/files.h"

namespace zv {

GameFiles::GameFiles(std::filesystem::path d) : dir_(std::move(d)) {}
// Joins the name as given, with no look at the disk, so case is not matched; an absolute name
// would replace dir_ altogether, as path's operator/ works.
std::filesystem::path GameFiles::resolve(std::string_view name) const { return dir_ / name; }
bool GameFiles::exists(std::string_view name) const { return std::filesystem::exists(resolve(name)); }
RecordFile::RecordFile(const GameFiles&, std::string_view name) : name_(name) {}
RecordFile::~RecordFile() = default;
void RecordFile::read(int, void*, size_t) {}
void RecordFile::write(int, const void*, size_t) {}
int16_t RecordFile::readInt16(int) { return 0; }
void RecordFile::writeInt16(int, int16_t) {}
float RecordFile::readSingle(int) { return 0; }
void RecordFile::close() {}
NumberReader::NumberReader(const GameFiles&, std::string_view name) : name_(name) {}
NumberReader::~NumberReader() = default;
// Throws on every call, in step with atEnd(), which is true from the start: a loop that asks
// atEnd() first never gets here.
double NumberReader::next() { throw FileError(name_, "reading past the end of the file"); }
bool NumberReader::atEnd() { return true; }
void NumberReader::close() {}
int NumberReader::peek() { return -1; }
int NumberReader::get() { return -1; }

}  // namespace zv
