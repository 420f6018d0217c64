// libpq opened on first use rather than linked: every other command starts without it and the
// chain it brings (TLS, Kerberos, LDAP), some 5 MB a process. lab/ calls libpq's functions as
// declared in libpq-fe.h; libpq_loader.cc defines each one, forwarding to the library.
#pragma once

#include <string>

namespace tarvo {

// The library's file name, "libpq.so.5".
const std::string& libpqFileName();

// For the tests of a missing library: the file opened in its place. False, with no effect,
// once the process has made its first libpq call.
bool openLibpqFromForTesting(const std::string& fileName);

}  // namespace tarvo
