#pragma once

#include <string_view>

namespace Kestrelmoor::Client {

// One member of a record as the state files hold it: its JSON name and the field. A record lists
// its members once, in declaration order, in a static JsonMembers() tuple; that one list drives
// writing, reading, equality-independent text forms and the order of everything.
template <typename Record, typename Value>
struct JsonMember {
    std::string_view Name;
    Value Record::*Field;
};

template <typename Record, typename Value>
JsonMember(std::string_view, Value Record::*) -> JsonMember<Record, Value>;

} // namespace Kestrelmoor::Client
