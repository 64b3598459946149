// The few members of the old (copy-on-write) std::string that libstdc++'s exception classes
// call. Defined here, the static link takes them from us instead of pulling in the library's
// object that instantiates the whole class. The Windows linker keeps unwind tables whole
// (.eh_frame on i686, .pdata on x86_64), and they name every function of that object, so it
// would add some 30 KB, and through std::random_device the whole new std::string as well.
// The same template code: nothing changes but what the .exe carries.
#define _GLIBCXX_USE_CXX11_ABI 0
#include <string>

using Cow = std::basic_string<char>;

template Cow::_Rep* Cow::_Rep::_S_create(Cow::size_type, Cow::size_type,
                                         const std::allocator<char>&);
template void Cow::_Rep::_M_destroy(const std::allocator<char>&) noexcept;
template void Cow::_Rep::_M_dispose(const std::allocator<char>&);
template char* Cow::_Rep::_M_clone(const std::allocator<char>&, Cow::size_type);
template char* Cow::_S_construct(Cow::size_type, char, const std::allocator<char>&);
template void Cow::swap(Cow&);
template Cow& Cow::assign(const Cow&);
