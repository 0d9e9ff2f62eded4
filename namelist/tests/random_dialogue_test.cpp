// Random dialogues with tobrel: ordinary and hostile typing over random
// storage.dat files. A small model of the loading rules and the menu
// predicts standard output and storage.dat byte for byte, so a lost or
// wrong name is caught, not only a crash or a hang.
#include "dialogue_text.hpp"
#include "process.hpp"
#include "random_cases.hpp"
#include "reading_model.hpp"
#include "rng.hpp"
#include "screens.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace testsupport;
using screens::choice;
using screens::lines;
using screens::list;
using screens::menu;
using screens::modelnames;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

struct Case {
    std::optional<std::string> storage;  // none: no storage.dat at start
    std::string input;
};

// The model ---------------------------------------------------------------

// Adding or removing at a position of 2 or more looks for the name before
// it: from the first name, one step for each place between them, but never
// past the last name. Each step prints the name it leaves, numbered by the
// steps that were still to go. Gives the index of the name reached.
std::size_t walk(const std::vector<std::string>& names, std::int32_t position, std::string& out)
{
    const auto before = static_cast<std::size_t>(position) - 1;
    const std::size_t steps = std::min(before - 1, names.size() - 1);
    out += " --- Getting element " + std::to_string(before) + " ---\n";
    for (std::size_t step = 0; step < steps; step++)
        out += std::to_string(before - 1 - step) + ") " + names[step] + "\n";
    return steps;
}

// The rest of a line, its LF included, as the program discards it.
void skipline(LibraryInput& in)
{
    for (int c = in.get(); c != EOF && c != '\n'; c = in.get())
        continue;
}

// A number prompt ends the session at the end of input, also after a
// lone sign, which the library reads as no number.
bool endsat(const Number& answer, LibraryInput& in)
{
    if (answer.scan == Scan::end)
        return true;
    if (answer.scan == Scan::done)
        return false;
    int next = in.get();
    in.unget(next);
    return next == EOF;
}

// What a position prompt gives: the end of the session, no number (the
// command is cancelled), or a position, kept within 32 bits.
enum class Answer { ended, cancelled, given };

Answer readposition(LibraryInput& in, std::int32_t& position)
{
    // A sign and then the end of input is the end at this prompt, not an
    // answer without a number.
    Number answer = in.number();
    if (endsat(answer, in))
        return Answer::ended;
    skipline(in);
    if (answer.scan == Scan::none)
        return Answer::cancelled;
    position = clamp32(answer.value);
    return Answer::given;
}

struct Outcome {
    std::string out;
    std::optional<std::string> storage;  // none: no storage.dat after
};

Outcome predict(const Case& c)
{
    std::vector<std::string> names = modelnames(c.storage.value_or(""));
    // Only an edit rewrites an existing file.
    bool changed = false;
    LibraryInput in(c.input);
    std::string out;
    for (;;) {
        // The screen reads as it shows.
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
        out += menu + list(names) + choice;
        int command = in.get();
        if (command == EOF)
            break;
        skipline(in);
        if (command > 'Z')
            command -= 32;
        if (command == 'X')
            break;
        if (command == 'S') {
            std::vector<std::string> sorted = names;
            std::stable_sort(sorted.begin(), sorted.end());
            changed = changed || sorted != names;
            names = sorted;
        } else if (command == 'A') {
            out += screens::name;
            Word word = in.word(31);
            if (word.scan == Scan::end)
                break;
            skipline(in);
            std::string name = c_string(word.bytes);
            if (names.empty()) {
                names.push_back(name);
                changed = true;
                out += "Added " + name + " to list";
                continue;
            }
            out += screens::position;
            std::int32_t position = 0;
            Answer given = readposition(in, position);
            if (given == Answer::ended)
                break;
            if (given == Answer::cancelled)
                continue;
            changed = true;
            if (position <= 1) {
                names.insert(names.begin(), name);
            } else {
                std::size_t at = walk(names, position, out);
                names.insert(names.begin() + static_cast<std::ptrdiff_t>(at) + 1, name);
            }
        } else if (command == 'R' && !names.empty()) {
            out += screens::removal;
            std::int32_t position = 0;
            Answer given = readposition(in, position);
            if (given == Answer::ended)
                break;
            if (given == Answer::cancelled)
                continue;
            if (position <= 1) {
                out += "Removing element " + std::to_string(position) + " (start)";
                names.erase(names.begin());
                changed = true;
            } else {
                std::size_t at = walk(names, position, out);
                if (at + 1 < names.size()) {
                    names.erase(names.begin() + static_cast<std::ptrdiff_t>(at) + 1);
                    changed = true;
                }
            }
        }
    }
    // A session that changed nothing leaves the file as it was, or absent.
    return {out, changed ? std::optional(lines(names)) : c.storage};
}

// The generator -----------------------------------------------------------

std::string stored_line(Rng& rng)
{
    switch (rng.below(12)) {
    case 0:
        return "";
    case 1:
        // Longer than any buffer, read whole all the same.
        return rng.percent(20) ? letters(rng, 1000, 5000) : letters(rng, 31, 200);
    case 2: {
        std::string line = letters(rng, 1, 12);
        line.insert(rng.below(line.size() + 1), 1, '\0');
        return line + letters(rng, 0, 5);
    }
    case 3:
        return letters(rng, 1, 8) + " " + letters(rng, 1, 8) + (rng.percent(30) ? "\t" : "");
    case 4:
        return any_bytes(rng, 0, 60);
    case 5:
        return letters(rng, 1, 8) + "\r" + letters(rng, 0, 8);
    case 6:
        return "\r";
    default:
        return letters(rng, 1, 30);
    }
}

std::optional<std::string> random_storage(Rng& rng)
{
    if (rng.percent(10))
        return std::nullopt;
    if (rng.percent(10))
        return "";
    std::string bytes;
    for (auto lines = rng.below(15) + 1; lines > 0; --lines)
        bytes += stored_line(rng) + (rng.percent(20) ? "\r\n" : "\n");
    if (rng.percent(20))
        bytes.pop_back();  // the last line without its LF
    return bytes;
}

// A dialogue that mostly answers the prompts it meets; the list size is
// only guessed, so some answers land where another prompt waits.
std::string random_input(Rng& rng, std::size_t size)
{
    static const char* const adds[] = {"A", "a", "Add", "add person", "a\t", "AR"};
    static const char* const removes[] = {"R", "r", "Remove", "r 2", "rx"};
    static const char* const sorts[] = {"S", "s", "Sort", "sort list"};
    static const char* const others[] = {"B",    "q", "1",      "\xa8", "\x81", "\xe1", "\xf8",
                                         "\x7f", "!", "\x1b[A", "Z",    "z",    "\t",   "0"};
    static const char* const quits[] = {"X", "x", "Xit", "x now", "X\r"};
    std::string in;
    for (auto steps = rng.below(30); steps > 0; --steps) {
        switch (rng.below(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            in += std::string(rng.pick(adds)) + line_end(rng);
            if (rng.percent(15))
                in += rng.percent(50) ? "\n" : " \n\t";
            in += random_name(rng);
            if (rng.percent(10))
                in += " " + letters(rng, 1, 8);
            in += line_end(rng);
            if (size > 0) {
                in += rng.percent(70)
                          ? number_text(rng, rng.between(-3, static_cast<std::int64_t>(size) + 3))
                          : number_text(rng);
                in += line_end(rng);
            }
            ++size;
            break;
        case 6:
        case 7:
        case 8:
            in += std::string(rng.pick(removes)) + line_end(rng);
            if (size > 0) {
                in += rng.percent(70)
                          ? number_text(rng, rng.between(-2, static_cast<std::int64_t>(size) + 2))
                          : number_text(rng);
                in += line_end(rng);
                --size;
            }
            break;
        case 9:
        case 10:
            in += std::string(rng.pick(sorts)) + line_end(rng);
            break;
        case 11:
            in += "\n";
            break;
        case 12:
            in += " " + letters(rng, 0, 5) + "\n";
            break;
        case 13:
            in += any_bytes(rng, 0, 20) + "\n";
            break;
        case 14:
            in += std::string(rng.pick(others)) + letters(rng, 0, 3) + line_end(rng);
            break;
        case 15:
            if (rng.percent(20))
                in += std::string(rng.pick(quits)) + "\n";
            break;
        default:
            in += std::string(rng.pick(adds)) + "\n" + random_name(rng) + "\n";
            if (size > 0)
                in += number_text(rng, static_cast<std::int64_t>(rng.below(size + 2))) + "\n";
            ++size;
            break;
        }
    }
    if (rng.percent(50))
        in += std::string(rng.pick(quits)) + (rng.percent(80) ? "\n" : "");
    if (rng.percent(25))
        in.resize(rng.below(in.size() + 1));  // input that ends at any point
    return in;
}

Case random_case(std::uint64_t seed)
{
    Rng rng(seed);
    Case c;
    c.storage = random_storage(rng);
    c.input = random_input(rng, modelnames(c.storage.value_or("")).size());
    return c;
}

// Runs one case and says what differs from the model; "" when nothing.
std::string check(std::uint64_t seed)
{
    Case c = random_case(seed);
    Outcome expected = predict(c);
    Run launch{.program = PROGRAM_PATH, .input = c.input, .timeout = 5s};
    if (c.storage)
        launch.files = {{"storage.dat", *c.storage}};
    Result r = run(launch);

    std::string problems;
    if (r.timed_out)
        problems += "did not end within 5 s\n";
    if (r.signal != 0)
        problems += "ended by signal " + std::to_string(r.signal) + "\n";
    if (!r.timed_out && r.signal == 0 && r.status != 0)
        problems += "exit status " + std::to_string(r.status) + ", expected 0\n";
    if (!r.err.empty())
        problems += "standard error:\n" + visible(r.err.substr(0, 4000)) + "\n";
    for (const auto& [name, bytes] : r.files)
        if (name != "storage.dat")
            problems += "a file was left behind: " + visible(name) + "\n";
    auto stored = r.files.find("storage.dat");
    if (stored == r.files.end() && expected.storage)
        problems += "no storage.dat after the run\n";
    else if (stored != r.files.end() && !expected.storage)
        problems += "storage.dat made by a session that changed nothing\n";
    else if (stored != r.files.end())
        if (auto diff = first_difference(*expected.storage, stored->second); !diff.empty())
            problems += "storage.dat differs from the model: " + diff;
    if (auto diff = first_difference(expected.out, r.out); !diff.empty())
        problems += "standard output differs from the model: " + diff;
    if (problems.empty())
        return "";
    return problems + "--- storage.dat before the run: " +
           (c.storage ? visible(*c.storage) : std::string("(none)")) + "\n--- standard input:\n" +
           visible(c.input) + "\n";
}

// The model itself, against dialogues whose outcome is written out.
TEST(RandomDialogueModel, TobrelPredictsKnownSessions)
{
    struct Known {
        const char* name;
        std::optional<std::string> storage;
        std::string input;
        std::string storage_after;
    };
    const Known known[] = {
        {"first start", std::nullopt, "a\nAnna\nx\n", "Anna\n"},
        {"add at 0x2 and 02", "Anna\nBen\n", "a\nCarl\n0x2\nA\nDora\n02\n",
         "Anna\nDora\nCarl\nBen\n"},
        {"add at -5 and beyond the end", "Anna\nBen\n", "a\nZed\n-5\nadd\nEve\n9\n",
         "Zed\nAnna\nBen\nEve\n"},
        {"remove 1, 0 and beyond", "Anna\nBen\nCarl\n", "r\n3\nR\n9\nr\n0\n", "Ben\n"},
        {"no number cancels", "Anna\n", "a\nBen\ntwo\nr\n-\n", "Anna\n"},
        {"huge position appends", "Anna\n", "a\nBen\n99999999999999999999\n", "Anna\nBen\n"},
        {"sort", "Ben\nanna\nCarl\n", "s\n", "Ben\nCarl\nanna\n"},
        {"empty line eats the next", "Anna\n", "\na\nBen\n1\n", "Anna\n"},
        {"loading rules", "a\r\nb\0c\n\nlong long line\rtail\nlast"s, "r\n1\na\nNew\n1\n",
         "New\nb\n\nlong long line\nlast\n"},
        {"looking changes nothing", "a\r\nb\0c\n"s, "", "a\r\nb\0c\n"s},
        {"a sort that moves nothing", "a\r\nb\r\nb\n", "s\n", "a\r\nb\r\nb\n"},
        {"a removal past the end", "Anna\r\n", "r\n5\nR\nx\n", "Anna\r\n"},
        {"a cancelled add", "Anna\r\n", "a\nBen\nzz\n", "Anna\r\n"},
        {"31 bytes kept", "", "a\n" + std::string(40, 'n') + " x\n", std::string(31, 'n') + "\n"},
        {"end at the position prompt", "Anna\n", "a\nBen\n", "Anna\n"},
        {"a sign and the end", "Anna\n", "a\nBen\n-", "Anna\n"},
    };
    for (const auto& k : known)
        EXPECT_EQ(predict({k.storage, k.input}).storage, k.storage_after) << k.name;

    const std::string head = " --- Content of list ---\n";
    const std::string tail = " --- End ---\n";
    EXPECT_EQ(predict({"Anna\nBen\n", "a\nEve\n9\n"}).out,
              menu + head + "1) 'Anna'\n2) 'Ben'\n" + tail + choice + screens::name +
                  screens::position + " --- Getting element 8 ---\n7) Anna\n" + menu + head +
                  "1) 'Anna'\n2) 'Ben'\n3) 'Eve'\n" + tail + choice);
    EXPECT_EQ(predict({std::nullopt, "r\na\nAnna"}).out,
              menu + head + tail + choice + menu + head + tail + choice + screens::name +
                  "Added Anna to list" + menu + head + "1) 'Anna'\n" + tail + choice);
    EXPECT_EQ(predict({"Anna\n", "r\n+"}).out,
              menu + head + "1) 'Anna'\n" + tail + choice + screens::removal);
    EXPECT_EQ(predict({"Anna\nBen\n", "r\n-0x80000001\n"}).out,
              menu + head + "1) 'Anna'\n2) 'Ben'\n" + tail + choice + screens::removal +
                  "Removing element -2147483648 (start)" + menu + head + "1) 'Ben'\n" + tail +
                  choice);
}

// 2000 dialogues in CI, shared out over shards that ctest runs side by side.
CHAINWORK_RANDOM_DIALOGUES(Tobrel, 2000, check);

}  // namespace
