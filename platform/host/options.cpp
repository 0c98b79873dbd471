/*
 * Turns the argument words into one Options value, or into one whose action is Wrong with a
 * message. Parser walks the words once, left to right: takeOne() splits a name from an inline
 * value, takeOnce() records the name and refuses repeats, and a take method checks the value and
 * stores it. Which options go together is checked by parse() once every word is read, and only
 * then is the action chosen. A failing step returns false through wrong(), and the first problem
 * ends the parse. The validators and the usage and version texts stand beside the parser.
 */
#include "platform/host/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/host/text.h"

#ifndef ZV_VERSION
// Lets the file build when the build defines no version; --version then prints "zorvandeliskas
// unknown". A definition from outside must be a string, since versionText() appends it to one.
#define ZV_VERSION "unknown"
#endif

namespace zv {

namespace {

// Leaves `out` as it was when the text is not a number. The zv:: below is needed: without it the
// lookup stops at this two-argument function, which hides the one-argument one.
bool parseUnsigned(std::string_view text, uint64_t& out) {
  auto v = zv::parseUnsigned(text);
  if (v) out = *v;
  return v.has_value();
}

// The state of one parse, good for a single parse() call, since the lists and flags only grow. It
// refers to the caller's vectors and copies neither, so both must outlive it.
struct Parser {
  Parser(const std::vector<std::string>& arguments, const std::vector<std::string>& names)
      : args(arguments), namedAs(names) {}

  const std::vector<std::string>& args;
  // Goes by the same index as `args`. A non-empty entry marks an argument that came from the
  // page's address and is the name its messages use; an empty or absent entry means a typed one,
  // so this vector may be shorter than `args`.
  const std::vector<std::string>& namedAs;
  // The first argument not yet consumed. Taking a separate value moves it on, while `current`
  // stays at the option's own word, which option() needs for its messages.
  size_t next = 0;
  size_t current = 0;  // the argument being read
  Options result;
  bool help = false;
  bool version = false;
  // This flag and those around it only note what was met. parse() turns them into an action at its
  // end, so the order of the options on the command line does not decide it.
  bool results = false;
  bool report = false;
  bool format = false;
  bool checkProtocol = false;
  bool speed = false;
  std::string orderNamed;  // how the arguments named --order, for its message
  std::vector<std::string> given;  // the options met, each once, in order
  std::vector<std::string> typed;  // those of them given on the command line, not by the page's address

  // Returns false so that a caller can refuse with `return wrong(...)`. What was stored in
  // `result` before stays there, so a caller must look at the action before using the other
  // fields. The whole message goes through shownText(), as some messages quote an argument raw.
  bool wrong(const std::string& problem) {
    result.action = Options::Action::Wrong;
    result.problem = shownText(problem);
    return false;
  }

  // The option of the argument being read, as its messages name it.
  std::string option(const std::string& name) const {
    if (current < namedAs.size() && !namedAs[current].empty()) return namedAs[current];
    return "option " + name;
  }

  // The value of an option that takes one: after '=' or the next argument.
  bool takeValue(const std::string& name, const std::optional<std::string>& inline_, std::string& value) {
    // The next argument is taken whatever it looks like: in "--format --open" the value is
    // "--open", which takeFormat() then refuses. "--format=" gives an empty inline value and is
    // refused here, without falling back to the next argument.
    if (inline_) {
      value = *inline_;
    } else if (next < args.size()) {
      value = args[next++];
    } else {
      return wrong(option(name) + " needs a value");
    }
    if (value.empty()) return wrong(option(name) + " needs a value");
    return true;
  }

  bool takeScale(const std::string& name, const std::optional<std::string>& inline_) {
    std::string value;
    if (!takeValue(name, inline_, value)) return false;
    uint64_t n = 0;
    // The range is tested on the 64-bit number, before the cast to int, so a huge value cannot
    // wrap round into the allowed range.
    if (!parseUnsigned(value, n) || n < kMinScale || n > kMaxScale)
      return wrong(option(name) + " wants a whole number from " + std::to_string(kMinScale) + " to " +
                   std::to_string(kMaxScale) + ", not '" + shownValue(value) + "'");
    result.scale = static_cast<int>(n);
    return true;
  }

  bool takeSeed(const std::string& name, const std::optional<std::string>& inline_) {
    std::string value;
    if (!takeValue(name, inline_, value)) return false;
    uint64_t n = 0;
    // Every 64-bit value is a valid seed, 0 included, so unlike the scale there is no range to
    // test after parsing.
    if (!parseUnsigned(value, n))
      return wrong(option(name) + " wants a whole number from 0 to 18446744073709551615, not '" + shownValue(value) +
                   "'");
    result.seed = n;
    return true;
  }

  bool takeParticipant(const std::string& name, const std::optional<std::string>& inline_) {
    std::string value;
    if (!takeValue(name, inline_, value)) return false;
    if (!validParticipant(value))
      return wrong(option(name) + " wants 1 to " + std::to_string(kMaxParticipantLength) +
                   " letters, digits, '-', '_' or '.', not '" + shownValue(value) + "'");
    result.participant = value;
    return true;
  }

  bool takeLanguage(const std::string& name, const std::optional<std::string>& inline_) {
    // An empty language stands for the built-in words. "default" has to be turned into it before
    // the check, because validLanguageCode() refuses both that word and an empty code.
    std::string value;
    if (!takeValue(name, inline_, value)) return false;
    // "default" names the built-in words, as the page's ?lang=default does.
    if (value == "default") value.clear();
    else if (!validLanguageCode(value))
      return wrong(option(name) + " wants a language's code (2 to 8 of a-z, 0-9 and '-'), not '" + shownValue(value) + "'");
    result.language = value;
    return true;
  }

  // result.resume holds one of the three words only when the option was given; parse() takes a
  // non-empty one as the sign that --protocol must be there too.
  bool takeResume(const std::string& name, const std::optional<std::string>& inline_) {
    std::string value;
    if (!takeValue(name, inline_, value)) return false;
    if (value != "ask" && value != "resume" && value != "restart")
      return wrong(option(name) + " wants ask, resume or restart, not '" + shownValue(value) + "'");
    result.resume = value;
    return true;
  }

  bool takeOrder(const std::string& name, const std::optional<std::string>& inline_) {
    std::string value;
    if (!takeValue(name, inline_, value)) return false;
    uint64_t n = 0;
    if (!parseUnsigned(value, n) || n < 1 || n > static_cast<uint64_t>(kMaxOrder))
      return wrong(option(name) + " wants a whole number from 1 to " + std::to_string(kMaxOrder) + ", not '" +
                   shownValue(value) + "'");
    result.order = static_cast<int>(n);
    // Kept now because option() depends on `current`, which will have moved on to a later argument
    // by the time parse() finds that --protocol is absent.
    orderNamed = option(name);
    return true;
  }

  bool takeFormat(const std::string& name, const std::optional<std::string>& inline_) {
    std::string value;
    if (!takeValue(name, inline_, value)) return false;
    if (value != "text" && value != "csv" && value != "json")
      return wrong(option(name) + " wants text, csv or json, not '" + shownValue(value) + "'");
    result.format = value;
    // Noted apart from the value, so that parse() can refuse "--format text" without --results
    // even though text is also what is used when no format is given.
    format = true;
    return true;
  }

  // --results takes the directories that follow it, up to the next option.
  bool takeResults(const std::string& name, const std::optional<std::string>& inline_) {
    // A value after '=' is refused: the directories are separate words. "--results a b --dir c"
    // puts a and b in resultDirs and leaves --dir to the main loop. Only "--" ends the list, so a
    // word such as "-old" is taken as a directory. No directory at all is allowed.
    if (!takeFlag(name, inline_, results)) return false;
    while (next < args.size() && !args[next].starts_with("--")) result.resultDirs.emplace_back(args[next++]);
    return true;
  }

  // "2,3": block numbers from 1, each above the one before.
  bool takeBlocks(const std::string& name, const std::optional<std::string>& inline_) {
    std::string value;
    if (!takeValue(name, inline_, value)) return false;
    std::vector<int> blocks;
    // For "2,3" the first pass reads [0,1) as 2 and moves to 2, the second reads [2,3) as 3 and
    // moves to 4, past the size of 3, which ends the loop. The `<=` matters for "2,": the empty
    // piece after the comma still gets its pass and goes to parseUnsigned() instead of being
    // dropped.
    for (size_t at = 0; at <= value.size();) {
      size_t comma = std::min(value.find(',', at), value.size());
      uint64_t n = 0;
      // The upper bound is tested before the casts to int, so they cannot overflow. Comparing with
      // the last block kept refuses repeats as well as disorder: "2,2" fails as "3,2" does.
      // Whether the protocol has such a block is not known here, as its file is not read.
      if (!parseUnsigned(std::string_view(value).substr(at, comma - at), n) || n < 1 || n > 1000000 ||
          (!blocks.empty() && static_cast<int>(n) <= blocks.back()))
        return wrong(option(name) + " wants block numbers from 1, ascending, separated by commas, not '" +
                     shownValue(value) + "'");
      blocks.push_back(static_cast<int>(n));
      at = comma + 1;
    }
    // Stored only once the whole list has passed, so a refused list leaves no partial selection in
    // the result.
    result.blocks = std::move(blocks);
    return true;
  }

  bool takeSpeed(const std::string& name, const std::optional<std::string>& inline_) {
    std::string value;
    if (!takeValue(name, inline_, value)) return false;
    double n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The number must use up the whole value, so "2x" is refused. from_chars also reads "nan" and
    // "inf": `!(n > 0)` catches nan, for which `n <= 0` would be false, and the upper limit
    // catches inf. The 100 in the message is plain text and has to be changed along with
    // kMaxReplaySpeed.
    if (ec != std::errc() || end != value.data() + value.size() || !(n > 0) || n > kMaxReplaySpeed)
      return wrong(option(name) + " wants a number above 0, at most 100, not '" + shownValue(value) + "'");
    result.speed = n;
    speed = true;
    return true;
  }

  // --export FORMAT DIR: the one format is psych-ds.
  bool takeExport(const std::string& name, const std::optional<std::string>& inline_) {
    std::string format, dir;
    // Only the format may follow '='; the directory is the next argument either way, so "--export
    // psych-ds out" and "--export=psych-ds out" mean the same.
    if (!takeValue(name, inline_, format)) return false;
    if (format != "psych-ds") return wrong(option(name) + " wants psych-ds DIR, not '" + shownValue(format) + "'");
    // A following option is not taken as the directory: "--export psych-ds --dir x" is refused
    // instead of writing into a directory named "--dir".
    if (next >= args.size() || args[next].starts_with("--")) return wrong(option(name) + " psych-ds needs a directory");
    dir = args[next++];
    if (dir.empty()) return wrong(option(name) + " psych-ds needs a directory");
    result.exportDir = dir;
    return true;
  }

  // A value quoted in a message: its first 80 bytes (not cutting a character), controls escaped.
  static std::string shownValue(const std::string& value) {
    constexpr size_t kShown = 80;
    if (value.size() <= kShown) return shownText(value);
    // value[cut] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx) the
    // cut moves back to the start of that character. With a two-byte character at bytes 79 and 80,
    // the cut goes from 80 to 79 and the character is dropped whole.
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return shownText(value.substr(0, cut)) + "...";
  }

  bool takeFlag(const std::string& name, const std::optional<std::string>& inline_, bool& flag) {
    // "--fullscreen=no" is refused, since a flag that ignored its value would switch on what the
    // user meant to switch off.
    if (inline_) return wrong(option(name) + " takes no value");
    flag = true;
    return true;
  }

  // --report takes an optional file: after '=', or the next argument unless that is an option.
  bool takeReport(const std::string& name, const std::optional<std::string>& inline_) {
    // Set before looking for a file, because --report alone is complete: result.reportFile then
    // stays unset. A single "-" is enough here to stop a word from being taken as the file, so a
    // name that starts with one has to be given after '='.
    report = true;
    std::string value;
    if (inline_) {
      if (inline_->empty()) return wrong(option(name) + "= needs a file name");
      value = *inline_;
    } else if (next < args.size() && !args[next].starts_with("-")) {
      value = args[next++];
    } else {
      return true;
    }
    result.reportFile = value;
    return true;
  }

  // Every option is taken once, whichever it is: a second one would silently win over the first.
  // --dir alone may repeat (checked once the action is known); --protocol and --check-protocol are
  // one file. What the page's address gives may be given again after it: the page's own arguments
  // win. (An unknown name is refused as it is met, so it never gets here twice.)
  bool takeOnce(const std::string& name) {
    // An argument from the address is recorded in `given`, which the conflict checks read, but not
    // in `typed`, which the repeat check reads. So a --seed from the address followed by one typed
    // --seed passes and the typed value replaces the first, while two typed ones are refused.
    const bool fromAddress = current < namedAs.size() && !namedAs[current].empty();
    const bool seen = gave(name);
    if (!seen) given.push_back(name);
    if (name == "--dir" || fromAddress) return true;
    if (std::find(typed.begin(), typed.end(), name) != typed.end()) return wrong(option(name) + " is given twice");
    typed.push_back(name);
    // Both names write result.protocol, so the second would replace the first. The test looks both
    // ways because either may come first; `given` already holds the present name by now.
    for (const auto& [a, b] : {std::pair<const char*, const char*>{"--protocol", "--check-protocol"}})
      if ((name == a && gave(b)) || (name == b && gave(a)))
        return wrong(std::string("options ") + a + " and " + b + " do not go together");
    return true;
  }

  bool gave(const std::string& name) const { return std::find(given.begin(), given.end(), name) != given.end(); }

  // The options given that do not go with `action`, refused in one line.
  bool refuseWith(const std::string& action, const std::vector<std::string>& refused) {
    // Returns true when there is nothing to refuse. The names are listed in the order of
    // `refused`, not in that of the command line, so the same set of options gives the same
    // message.
    std::vector<std::string> found;
    for (const std::string& name : refused)
      if (gave(name)) found.push_back(name);
    if (found.empty()) return true;
    std::string names = found.front();
    // Joins the names as a sentence does: with three found, the second is added after ", " and the
    // third after " and ", which gives "a, b and c".
    for (size_t i = 1; i < found.size(); ++i) names += (i + 1 == found.size() ? " and " : ", ") + found[i];
    return wrong((found.size() == 1 ? "option " + names + " does not go" : "options " + names + " do not go") +
                 " with " + action);
  }

  // Two actions at once, the options an action would pass over, and more than one directory
  // where only one is used, are refused rather than one of them silently winning.
  bool refuseConflicts() {
    // Called only when neither --help nor --version was given. It goes by the names recorded in
    // `given`, so an option from the page's address counts as much as a typed one.
    std::vector<std::string> actions;
    for (const char* a : {"--results", "--report", "--check-protocol", "--replay", "--export", "--study-package"})
      if (gave(a)) actions.emplace_back(a);
    if (actions.size() > 1) {
      std::string names = actions[0];
      for (size_t i = 1; i < actions.size(); ++i) names += (i + 1 == actions.size() ? " and " : ", ") + actions[i];
      return wrong("options " + names + " do not go together");
    }
    const std::vector<std::string> notRead = {"--seed", "--scale", "--fullscreen", "--participant", "--protocol",
                                              "--language"};
    // The first argument ends up after "with" in the message, so it carries both the action's name
    // and the reason for the refusal.
    if (gave("--results") && !refuseWith("--results, which only reads the results", notRead)) return false;
    if (gave("--report") && !refuseWith("--report, which only reads the results", notRead)) return false;
    // --protocol is not in this list, unlike in `notRead`, because an export can put the study's
    // protocol file into the dataset.
    if (gave("--export") && !refuseWith("--export, which only reads the results",
                                        {"--seed", "--scale", "--fullscreen", "--participant", "--format", "--open"}))
      return false;
    if (gave("--study-package") && !gave("--protocol")) return wrong("option --study-package needs --protocol FILE");
    if (gave("--study-package") &&
        !refuseWith("--study-package, which plays the protocol's reference session itself",
                    {"--seed", "--scale", "--fullscreen", "--participant", "--format", "--open", "--dir"}))
      return false;
    // result.dir holds only the first --dir and result.dirs holds them all, so for an action that
    // uses one directory a second would go unnoticed without this check.
    if (result.dirs.size() > 1 && !gave("--results") && !gave("--report") && !gave("--export"))
      return wrong("option --dir is given twice: more than one directory goes only with --results, --report or --export");
    return true;
  }

  bool takeOne(const std::string& arg) {
    // A name needs at least one character after "--", so a bare "--" is an unknown option and does
    // not end the options. A lone "-" has no name at all and is reported as an unexpected
    // argument, like any plain word.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
      return wrong(arg.starts_with("-") && arg.size() > 1 ? "unknown option '" + arg + "'"
                                                          : "unexpected argument '" + arg + "'");
    std::string name = arg;
    std::optional<std::string> inline_;
    // Only the first '=' splits, so a value may hold others: "--protocol=a=b.json" names the file
    // "a=b.json".
    if (auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      inline_ = arg.substr(eq + 1);
    }
    // Runs before the value is looked at, so a repeated option is reported as a repeat even when
    // its second value is also bad. An unknown name passes through here as well and is refused at
    // the end of the chain; a new option needs its own line there.
    if (!takeOnce(name)) return false;
    if (name == "--dir") {
      std::string value;
      if (!takeValue(name, inline_, value)) return false;
      if (!result.dir) result.dir = value;
      result.dirs.emplace_back(value);
      return true;
    }
    if (name == "--scale") return takeScale(name, inline_);
    if (name == "--seed") return takeSeed(name, inline_);
    if (name == "--fullscreen") return takeFlag(name, inline_, result.fullscreen);
    if (name == "--flash-corner") return takeFlag(name, inline_, result.flashCorner);
    if (name == "--results") return takeResults(name, inline_);
    if (name == "--format") return takeFormat(name, inline_);
    if (name == "--participant") return takeParticipant(name, inline_);
    if (name == "--language") return takeLanguage(name, inline_);
    if (name == "--order") return takeOrder(name, inline_);
    if (name == "--report") return takeReport(name, inline_);
    if (name == "--open") return takeFlag(name, inline_, result.openReport);
    if (name == "--protocol" || name == "--check-protocol") {
      std::string value;
      if (!takeValue(name, inline_, value)) return false;
      // Both options keep their file here, and only checkProtocol tells them apart. That is why
      // parse() asks for a protocol without checkProtocol wherever an option needs a study that is
      // played.
      result.protocol = value;
      if (name == "--check-protocol") checkProtocol = true;
      return true;
    }
    if (name == "--resume") return takeResume(name, inline_);
    if (name == "--blocks") return takeBlocks(name, inline_);
    if (name == "--replay") {
      std::string value;
      if (!takeValue(name, inline_, value)) return false;
      result.replay = value;
      return true;
    }
    if (name == "--export") return takeExport(name, inline_);
    if (name == "--study-package") {
      std::string value;
      if (!takeValue(name, inline_, value)) return false;
      result.studyPackage = value;
      return true;
    }
    if (name == "--speed") return takeSpeed(name, inline_);
    if (name == "--check") return takeFlag(name, inline_, result.check);
    if (name == "--partial") return takeFlag(name, inline_, result.partial);
    if (name == "--help") return takeFlag(name, inline_, help);
    if (name == "--version") return takeFlag(name, inline_, version);
    return wrong("unknown option '" + name + "'");
  }

  Options parse() {
    while (next < args.size()) {
      // `next` moves past the option's own word before takeOne() runs, so that takeValue() finds
      // the value there. Arguments consumed as values are thereby skipped by this loop.
      current = next++;
      if (!takeOne(args[current])) return result;
    }
    // With --help or --version this pairing does not matter, so "--help --format csv" still shows
    // the help. A bad value is refused even then, since values are checked in the loop above.
    if (format && !results && !help && !version) {
      wrong("option --format goes with --results");
      return result;
    }
    if ((speed || result.check) && !result.replay && !help && !version) {
      wrong(std::string("option ") + (speed ? "--speed" : "--check") + " goes with --replay");
      return result;
    }
    // Checking a protocol plays no session, so there is nothing to resume: --check-protocol does
    // not satisfy this test, though it sets result.protocol too. The same holds for --order and
    // --blocks below.
    if (!result.resume.empty() && !(result.protocol && !checkProtocol) && !help && !version) {
      wrong("option --resume goes with --protocol");
      return result;
    }
    if (result.order && (!result.protocol || checkProtocol) && !help && !version) {
      wrong(orderNamed + " goes with --protocol");
      return result;
    }
    if (!result.blocks.empty() && (!result.protocol || checkProtocol) && !help && !version) {
      wrong("option --blocks goes with --protocol");
      return result;
    }
    // Needs both --replay and --check: a replay in the window does not accept --partial either.
    if (result.partial && (!result.replay || !result.check) && !help && !version) {
      wrong("option --partial goes with --replay --check");
      return result;
    }
    if (speed && result.check) {
      wrong("option --speed does not go with --check, which replays as fast as it can");
      return result;
    }
    if (!help && !version && !refuseConflicts()) return result;
    // --help wins over --version, and both win over the rest. Below them the order settles
    // nothing, because refuseConflicts() has let at most one action through. When no branch
    // matches, as with "--protocol FILE" alone, the action keeps its initial value.
    if (help) result.action = Options::Action::Help;
    else if (version) result.action = Options::Action::Version;
    else if (results) result.action = Options::Action::Results;
    else if (report) result.action = Options::Action::Report;
    else if (checkProtocol) result.action = Options::Action::CheckProtocol;
    else if (result.replay) result.action = Options::Action::Replay;
    else if (result.exportDir) result.action = Options::Action::Export;
    else if (result.studyPackage) result.action = Options::Action::StudyPackage;
    // The square marks a session played now: a replay, a check or a table shows no board's onset.
    if (result.flashCorner && result.action != Options::Action::Play && result.action != Options::Action::Help &&
        result.action != Options::Action::Version) {
      // Whatever action got this far was named by one of these options, and refuseConflicts()
      // allowed only one of them, so the search finds the name to put in the message.
      std::string action;
      for (const char* a : {"--results", "--report", "--check-protocol", "--replay", "--export", "--study-package"})
        if (action.empty() && gave(a)) action = a;
      wrong("option --flash-corner does not go with " + action + ", which plays no session of its own");
      return result;
    }
    if (result.openReport && result.action != Options::Action::Report && result.action != Options::Action::Help &&
        result.action != Options::Action::Version)
      wrong("option --open goes with --report");
    // If the check of --open has just failed, the action is Wrong and no longer Replay, so this is
    // skipped and the earlier message stays.
    if (result.action == Options::Action::Replay && result.check) refuseUnusedByCheck();
    return result;
  }

  // A check replays what the record holds, headless: an option that would change that is refused
  // rather than passed over. (--dir stays: the check takes that directory's pictures.)
  void refuseUnusedByCheck() {
    // --blocks and --resume need no entry: parse() has already refused them without --protocol,
    // and --protocol is refused here.
    std::vector<std::string> unused;
    if (result.protocol) unused.emplace_back("--protocol");
    if (!result.participant.empty()) unused.emplace_back("--participant");
    if (result.seed) unused.emplace_back("--seed");
    if (result.order) unused.emplace_back("--order");
    if (result.scale) unused.emplace_back("--scale");
    if (result.fullscreen) unused.emplace_back("--fullscreen");
    if (unused.empty()) return;
    std::string names = unused.front();
    for (size_t i = 1; i < unused.size(); ++i) names += (i + 1 == unused.size() ? " and " : ", ") + unused[i];
    wrong((unused.size() == 1 ? "option " + names + " does not go" : "options " + names + " do not go") +
          " with --replay --check, which replays the record's own protocol, participant and seed without a window");
  }
};

}  // namespace

// The parser is a temporary that lives until parse() has returned its result by value, so its
// references to both vectors stay valid for as long as they are used.
Options parseOptions(const std::vector<std::string>& args, const std::vector<std::string>& namedAs) {
  return Parser(args, namedAs).parse();
}

bool validLanguageCode(std::string_view code) {
  // "default" has seven allowed characters and would pass as a code, but takeLanguage() gives that
  // word to the built-in words, so no language may bear it. Capitals are refused, not folded: "lt"
  // passes and "LT" does not.
  if (code.size() < 2 || code.size() > 8 || code == "default") return false;
  return std::all_of(code.begin(), code.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool validParticipant(std::string_view code) {
  if (code.empty() || code.size() > kMaxParticipantLength) return false;
  // The ranges are spelled out instead of using isalnum(), whose answer depends on the locale and
  // which must not be given a negative char. Letters outside ASCII are therefore refused.
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

Options parseOptions(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Starts at 1 to leave out the program's name. An argc of 0 or 1 gives no arguments, which is a
  // valid call. No names are passed on, so every argument counts as typed.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseOptions(args);
}

// The limits in this text are written out and do not follow the constants: a change to kMaxScale,
// kMaxParticipantLength or kMaxReplaySpeed has to be made here too. A new option needs its entry
// both in the synopsis and in the list.
std::string usageText() {
  return "Usage: zorvandeliskas [--dir DIR] [--scale N] [--fullscreen] [--seed N] [--participant ID]\n"
         "                      [--language CODE] [--flash-corner]\n"
         "                      [--protocol FILE [--order N] [--resume ask|resume|restart]\n"
         "                       [--blocks N,...]]\n"
         "       zorvandeliskas --check-protocol FILE\n"
         "       zorvandeliskas --replay FILE [--speed N] [--scale N] [--fullscreen]\n"
         "       zorvandeliskas --replay FILE --check [--partial] [--dir DIR]\n"
         "       zorvandeliskas --results [DIR ...] [--dir DIR ...] [--format text|csv|json]\n"
         "       zorvandeliskas --report [FILE] [--dir DIR ...] [--open]\n"
         "       zorvandeliskas --export psych-ds DIR [--dir DIR ...] [--protocol FILE]\n"
         "       zorvandeliskas --study-package FILE.zip --protocol FILE\n"
         "       zorvandeliskas --help | --version\n"
         "\n"
         "Press the numbered buttons 1 to 100 in order, as fast as you can.\n"
         "\n"
         "  --dir DIR     the game directory (pictures, settings, results history); with\n"
         "                --results, --report or --export it may be given again: every one is pooled\n"
         "  --scale N     window size: 640x480 times N (1 to 16; default: the largest that fits)\n"
         "  --fullscreen  start in fullscreen (Alt+Enter switches)\n"
         "  --flash-corner  a white square in the bottom right corner at each board's onset,\n"
         "                black otherwise, for a photodiode (see the README's Timing)\n"
         "  --seed N      start every random sequence from N: the same boards every time\n"
         "  --participant ID  the participant's code in every row of the history\n"
         "                (letters, digits, '-', '_', '.'; at most 64)\n"
         "  --language CODE  the words of every screen in that language (en, lt, or a\n"
         "                lab's languages/CODE/ in the game directory); default: the game's own\n"
         "  --protocol FILE  play the study the protocol file describes (JSON)\n"
         "  --resume R    with --protocol, when this participant's last run of it stopped\n"
         "                before its end: ask (the default, or the protocol's \"resume\"),\n"
         "                resume (go on at the first trial without a finished board: one\n"
         "                completed, ended by its time limit or by a command; a board the\n"
         "                program ended or died in is played again from its start, its\n"
         "                attempt 2, 3, ...) or restart (a new run from trial 1); a protocol\n"
         "                finished already says so and plays again only when asked\n"
         "  --order N     with --protocol: play its block order N (from 1); without it the\n"
         "                participant's code chooses (see the README's Studies)\n"
         "  --blocks N,... with --protocol: play only these blocks of it (numbered from 1),\n"
         "                each board keeping its block and trial number in the whole protocol\n"
         "  --check-protocol FILE\n"
         "                check a protocol file, print every board it plans and exit\n"
         "  --replay FILE play a session record again in the window, at its own pace\n"
         "  --speed N     with --replay: N times as fast (above 0, at most 100)\n"
         "  --check       with --replay: replay without a window and compare every frame and\n"
         "                row with the record; exit 0 when identical, else 1 with the first difference;\n"
         "                with --dir, the rows the record names must be in that directory's tables\n"
         "  --partial     with --check: a killed session's record, checked up to its last whole line\n"
         "  --results     print a summary of the results history and exit; with DIRs,\n"
         "                of those game directories (or JATOS results archives, .jrzip,\n"
         "                or their unpacked folders), every one pooled\n"
         "  --format F    with --results: text (default), or one table of boards as csv or json\n"
         "  --report [FILE]\n"
         "                write the results report, a web page with plots (default: rezultatai.html\n"
         "                in the first game directory), print its path and exit; every --dir\n"
         "                (game directories, JATOS results archives) pooled\n"
         "  --open        with --report: show the report in the desktop's web browser\n"
         "  --export psych-ds DIR\n"
         "                write the results (every --dir pooled) as a Psych-DS dataset into DIR,\n"
         "                a new or empty directory; with --protocol, the study's file and sha256 in it\n"
         "  --study-package FILE.zip\n"
         "                with --protocol: write the study's package (the protocol, its sha256, the\n"
         "                version, the plan of every board, a reference session) to preregister\n"
         "  --help        show this text and the game directory that would be used\n"
         "  --version     show the version\n"
         "\n"
         "Each option is given once, but --dir with --results, --report or --export.\n";
}

std::string versionText() { return std::string("zorvandeliskas ") + ZV_VERSION; }

}  // namespace zv
