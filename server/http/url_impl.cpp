// Boost.URL is compiled into the server from its sources (Debian ships no library for it).
#include <boost/url/src.hpp>
