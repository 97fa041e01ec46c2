// SPDX-License-Identifier: MIT
// Linked into libwse with WSE_STATIC_CXX_RUNTIME only. The runtime's default terminate handler
// prints the type of the exception that ended the process, and so brings the whole demangler
// (about 20 KB) into the library; nothing in wse throws, and abort() is all that a device
// needs of it. Defined here, the runtime's own definition is not linked in.
#include <cstdlib>
#include <exception>

namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = std::abort;
}
