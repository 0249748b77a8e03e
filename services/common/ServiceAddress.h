#pragma once

#include <string>
#include <string_view>

namespace tarvel::services {

// The services' addresses that come from settings (API bases, redirect pages) carry an account's token or code, so
// only https is accepted, or plain http to this machine (the tests' servers). "127.0.0.1.example.net" is a name
// anyone may own, so a loopback host is "localhost", "::1" or a dotted 127.x address alone. Thread: any.
bool isAcceptableServiceAddress(std::string_view text);

// The standard setting `key` when it holds an acceptable address, else `fallback`. A refused value is logged by its
// key only, never by its text.
std::string serviceAddressSetting(std::string_view key, std::string_view fallback);

} // namespace tarvel::services
