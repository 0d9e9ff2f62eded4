// What tobrel shows, spelled out for the tests that compare its output.
#pragma once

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

}  // namespace screens
