// What tobrel shows and keeps, spelled out for the tests: its screens, and
// the list model, the names a file holds and the file a list is saved as.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace screens {

inline const std::string menu =
    " == Main menu == \n"
    " \033[31;1mA\033[0mdd Person \n"
    " \033[31;1mR\033[0memove Person \n"
    " \033[31;1mS\033[0mort list\n";
inline const std::string choice = "Your choice\xA8 ";
inline const std::string name = "Please enter name: ";
inline const std::string position = "Please enter the position where you want to add the name: ";
inline const std::string removal = "Please enter the position of the element you want to remove: ";

// The list as showlist prints it: numbered, each name in single quotes.
inline std::string list(const std::vector<std::string>& names)
{
    std::string shown = " --- Content of list ---\n";
    int count = 1;
    for (const std::string& each : names)
        shown += std::to_string(count++) + ") '" + each + "'\n";
    return shown + " --- End ---\n";
}

// One turn of the menu: the menu, the list and the prompt.
inline std::string screen(std::initializer_list<std::string> names)
{
    return menu + list(names) + choice;
}

// The names of a file by the rules: one per line, a last line without LF
// included, each ending at its first CR or NUL.
inline std::vector<std::string> modelnames(const std::string& bytes)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        names.push_back(line.substr(0, line.find_first_of(std::string("\r\0", 2))));
        start = end + 1;
    }
    return names;
}

// The file of the names: each name and an LF.
inline std::string lines(const std::vector<std::string>& names)
{
    std::string file;
    for (const std::string& name : names)
        file += name + "\n";
    return file;
}

}  // namespace screens
