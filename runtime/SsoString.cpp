// The two members of std::string that libstdc++'s own exception code calls out of line (see
// CowString.cpp): defined here, the link needs nothing from libstdc++'s string-inst.o.
#include <string>

template char* std::string::_M_create(std::string::size_type&, std::string::size_type);
template void std::string::_M_assign(const std::string&);
