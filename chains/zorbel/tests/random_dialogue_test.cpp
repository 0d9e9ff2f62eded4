// Random dialogues with zorbel: commands in any case and several on a line,
// names of any bytes and length, positions in every "%i" form, input that
// ends anywhere. A small model of the menu and the person chain predicts
// the whole commentary; the addresses that "%p" prints are known to the
// model only as "which element", so each element must keep one address
// and no two elements may share one.
#include "dialogue_text.hpp"
#include "process.hpp"
#include "random_cases.hpp"
#include "reading_model.hpp"
#include "rng.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

const std::string menu =
    "Menu\n=======\n\n1. (A)dd\n2. (S)how List\n3. (D)el\n4. S(w)ap\n5. (E)nd\n";
const std::string name_prompt = "Please enter name: ";
const std::string number_prompt = "Please enter the number of the element to work on: ";

constexpr int null_element = -1;
constexpr int no_element = -2;

// Expected output: texts, and between them the address of an element
// (or the null pointer) as "%p" prints it.
struct Piece {
    std::string text{};
    int element = no_element;
};

struct Expected {
    std::vector<Piece> pieces;
    void text(const std::string& bytes)
    {
        if (pieces.empty() || pieces.back().element != no_element)
            pieces.push_back({});
        pieces.back().text += bytes;
    }
    void pointer(int element) { pieces.push_back({"", element}); }
};

// The model ---------------------------------------------------------------
//
// The persons as plain sequences: each chain a list of element numbers in
// order, and a walk from the start reaching min(position, k - 1) elements
// further, k being the length of the chain from the start, after one
// "getElement" line for each of position, position - 1, ... down to the
// larger of 1 and position - k + 1. The reads are the C library's own.

struct Persons {
    std::vector<std::string> names;        // by element number
    std::vector<std::vector<int>> chains;  // element numbers in chain order

    // The chain that holds element e, and e's place in it.
    std::pair<std::vector<int>*, std::size_t> find(int e)
    {
        for (auto& chain : chains)
            for (std::size_t at = 0; at < chain.size(); ++at)
                if (chain[at] == e)
                    return {&chain, at};
        throw std::logic_error("the model lost an element");
    }
};

Expected predict(const std::string& input)
{
    LibraryInput in(input);
    Expected out;
    Persons persons;
    int start = null_element;
    int newest = null_element;
    for (;;) {
        out.text(menu);
        int c = in.get();
        if (c == EOF)
            break;
        // Lower case is upper case; bytes from 128 up are below 'Z' as
        // signed 8-bit values and stay what they are.
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (c == 'A') {
            out.text(name_prompt);
            Word word = in.word(23);
            if (word.scan == Scan::end)
                break;
            out.text(number_prompt);
            Number answer = in.number();
            if (answer.scan == Scan::end)
                break;
            // No number, a lone sign before the end of input included, is
            // position 0.
            const std::int64_t position = answer.scan == Scan::done ? clamp32(answer.value) : 0;
            if (position < 1)
                continue;
            const std::string name = c_string(word.bytes);
            const int added = static_cast<int>(persons.names.size());
            persons.names.push_back(name);
            if (start == null_element) {
                out.text("addPerson, ");
                out.pointer(null_element);
                out.text(" " + name + "\nFirst list element defined!\n");
                persons.chains.push_back({added});
            } else {
                auto [chain, at] = persons.find(start);
                const auto behind = static_cast<std::int64_t>(chain->size() - 1 - at);
                for (std::int64_t left = position;
                     left >= std::max<std::int64_t>(1, position - behind); --left)
                    out.text("getElement .. " + std::to_string(left) + "\n");
                const auto reached = at + static_cast<std::size_t>(std::min(position, behind));
                out.text("addPerson, ");
                out.pointer((*chain)[reached]);
                out.text(" " + name + "\nElement defined!\n");
                chain->insert(chain->begin() + static_cast<std::ptrdiff_t>(reached + 1), added);
            }
            newest = added;
            if (position == 1)
                start = added;
        } else if (c == 'S') {
            if (newest != null_element) {
                auto [chain, at] = persons.find(newest);
                for (std::size_t i = at; i < chain->size(); ++i)
                    out.text(persons.names[static_cast<std::size_t>((*chain)[i])] + " ");
            }
            out.text("\n");
        } else if (c == 'E') {
            break;
        }
    }
    return out;
}

std::string null_form()
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(nullptr));
    return text;
}

// The expected output with the addresses written as the program printed
// them where known, else as "<element N>".
std::string render(const Expected& expected, const std::map<int, std::string>& addresses)
{
    std::string text;
    for (const auto& piece : expected.pieces) {
        if (piece.element == no_element)
            text += piece.text;
        else if (piece.element == null_element)
            text += null_form();
        else if (auto known = addresses.find(piece.element); known != addresses.end())
            text += known->second;
        else
            text += "<element " + std::to_string(piece.element) + ">";
    }
    return text;
}

// "" when the output is the expected one, each element always shown with
// one address of its own.
std::string compare(const Expected& expected, const std::string& actual)
{
    std::map<int, std::string> addresses;
    std::map<std::string, int> owners;
    std::size_t at = 0;
    for (const auto& piece : expected.pieces) {
        if (piece.element == no_element) {
            if (actual.compare(at, piece.text.size(), piece.text) != 0)
                return first_difference(render(expected, addresses), actual);
            at += piece.text.size();
            continue;
        }
        std::size_t blank = actual.find(' ', at);
        if (blank == std::string::npos)
            return first_difference(render(expected, addresses), actual);
        std::string address = actual.substr(at, blank - at);
        if (piece.element == null_element) {
            if (address != null_form())
                return "the null pointer printed as " + visible(address) + "\n" +
                       first_difference(render(expected, addresses), actual);
        } else if (auto known = addresses.find(piece.element); known != addresses.end()) {
            if (address != known->second)
                return "element " + std::to_string(piece.element) + " printed as " +
                       visible(known->second) + " and later as " + visible(address) + "\n";
        } else {
            if (owners.count(address) != 0 || address == null_form())
                return "element " + std::to_string(piece.element) + " printed as " +
                       visible(address) + ", the address of another\n";
            addresses[piece.element] = address;
            owners[address] = piece.element;
        }
        at = blank;
    }
    if (at != actual.size())
        return first_difference(render(expected, addresses), actual);
    return "";
}

// The generator -----------------------------------------------------------

std::string random_input(Rng& rng)
{
    static const char* const adds[] = {"a", "A", "a  ", "Add"};
    static const char* const shows[] = {"s", "S", "Show", "s "};
    static const char* const idle[] = {"d", "D",    "w",    "W",    "1",    "2", "3", "4",
                                       "5", "\xa8", "\x85", "\xe1", "\x7f", "[", "{", "!"};
    static const char* const ends[] = {"e", "E", "se", "End", "e\r"};
    std::string in;
    std::int64_t added = 0;
    for (auto steps = rng.below(40); steps > 0; --steps) {
        switch (rng.below(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            in += std::string(rng.pick(adds)) + line_end(rng);
            if (rng.percent(10))
                in += "\n \t\n";
            in += random_name(rng);
            if (rng.percent(10))
                in += " " + letters(rng, 1, 8);
            in += line_end(rng);
            in += rng.percent(70) ? number_text(rng, rng.between(-2, added + 2)) : number_text(rng);
            in += line_end(rng);
            ++added;
            break;
        case 7:
        case 8:
        case 9:
            in += std::string(rng.pick(shows)) + line_end(rng);
            break;
        case 10: {
            // Several commands on one line, each taken after its own menu.
            static const char commands[] = "asSdDwW12345 \t";
            std::string line;
            for (auto n = rng.below(4) + 2; n > 0; --n)
                line += commands[rng.below(sizeof commands - 1)];
            in += line + "\n";
            break;
        }
        case 11:
            in += std::string(rng.pick(idle)) + line_end(rng);
            break;
        case 12:
            in += "\n";
            break;
        case 13:
            in += any_bytes(rng, 0, 10) + "\n";
            break;
        case 14:
            if (rng.percent(20))
                in += std::string(rng.pick(ends)) + "\n";
            break;
        default:
            in += "a\n" + letters(rng, 1, 10) + "\n" + std::to_string(rng.between(1, added + 1)) +
                  "\n";
            ++added;
            break;
        }
    }
    if (rng.percent(50))
        in += std::string(rng.pick(ends)) + (rng.percent(80) ? "\n" : "");
    if (rng.percent(25))
        in.resize(rng.below(in.size() + 1));  // input that ends at any point
    return in;
}

std::string check(std::uint64_t seed)
{
    Rng rng(seed);
    std::string input = random_input(rng);
    Result r = run({.program = PROGRAM_PATH, .input = input, .timeout = 5s});

    std::string problems;
    if (r.timed_out)
        problems += "did not end within 5 s\n";
    if (r.signal != 0)
        problems += "ended by signal " + std::to_string(r.signal) + "\n";
    if (!r.timed_out && r.signal == 0 && r.status != 0)
        problems += "exit status " + std::to_string(r.status) + ", expected 0\n";
    if (!r.err.empty())
        problems += "standard error:\n" + visible(r.err.substr(0, 4000)) + "\n";
    if (auto diff = compare(predict(input), r.out); !diff.empty())
        problems += "standard output differs from the model: " + diff;
    if (problems.empty())
        return "";
    return problems + "--- standard input:\n" + visible(input) + "\n";
}

// The model itself, against dialogues whose output is written out.
TEST(RandomDialogueModel, ZorbelPredictsKnownSessions)
{
    const std::map<int, std::string> none;
    const std::string null = null_form();
    EXPECT_EQ(render(predict("a\nAnna\n1\na\nBert\n1\ns\ne\n"), none),
              menu + name_prompt + number_prompt + "addPerson, " + null + " Anna\n" +
                  "First list element defined!\n" + menu + menu + name_prompt + number_prompt +
                  "getElement .. 1\naddPerson, <element 0> Bert\nElement defined!\n" + menu + menu +
                  "Bert \n" + menu + menu);
    EXPECT_EQ(render(predict("a\nAnna\n1\na\nBert\n3\na\nCarl\n3\na\nDora\n1\ns"), none),
              menu + name_prompt + number_prompt + "addPerson, " + null + " Anna\n" +
                  "First list element defined!\n" + menu + menu + name_prompt + number_prompt +
                  "getElement .. 3\naddPerson, <element 0> Bert\nElement defined!\n" + menu + menu +
                  name_prompt + number_prompt +
                  "getElement .. 3\ngetElement .. 2\n"
                  "addPerson, <element 1> Carl\nElement defined!\n" +
                  menu + menu + name_prompt + number_prompt +
                  "getElement .. 1\naddPerson, <element 1> Dora\nElement defined!\n" + menu + menu +
                  "Dora Carl \n" + menu);
    // No number is position 0, its characters stay as commands; 010 is 8.
    EXPECT_EQ(render(predict("a\nAnna\n-s\na\n" + std::string(30, 'x') + "\n010e"), none),
              menu + name_prompt + number_prompt + menu + "\n" + menu + menu + name_prompt +
                  number_prompt + "addPerson, " + null + " " + std::string(23, 'x') + "\n" +
                  "First list element defined!\n" + menu);
    EXPECT_EQ(render(predict("a\nAnna\n"), none), menu + name_prompt + number_prompt);
    EXPECT_EQ(render(predict("a\nAnna\n-"), none), menu + name_prompt + number_prompt + menu);
}

// 2000 dialogues in CI, shared out over shards that ctest runs side by side.
CHAINWORK_RANDOM_DIALOGUES(Zorbel, 2000, check);

}  // namespace
