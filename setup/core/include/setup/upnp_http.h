// The readers and the HTTP exchange of the UPnP client: every text the
// router sends passes through these, so they take any bytes and never read
// past what they were given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "setup/settings.h"

// The status line (up to the first CRLF) must have a second blank-separated
// token beginning with "2". rest gets the answer after the status line.
bool CheckHttpStatus(const std::string& answer, std::string* rest = nullptr);
// The text between the first "<name>" and the first "</name>" after it;
// empty when either is missing.
std::string GetXmlElement(const std::string& name, const std::string& text);
// scheme "://" host [":" port] "/" path. Without a "/" after the host the
// host comes out empty. The port is 80 when none is given, 0 when it is not
// a number from 1 to 65535 (the caller then fails).
struct SplitUrlResult {
  std::string host, hostPort, path;
  std::uint16_t port = 80;
};
SplitUrlResult SplitUrl(const std::string& url);
// Private as the router test counts it: 10/8, 0/8, 172.16/12, 192.168/16
// (network byte order).
bool IsPrivateAddress(std::uint32_t address);

// An SSDP answer: 2xx, one of the two service types (WANIPConnection
// first) anywhere in it, and its LOCATION line. False when any is missing.
bool ReadSsdpAnswer(const std::string& answer, std::string& serviceType, std::string& location);
// A device description (after its status line): the base URL (URLBase, or
// "http://" hostPort "/"), then the control URL of the service type, made
// absolute when it begins with "/". controlUrl is left as it was when the
// service is not described.
void ReadDescriptionText(const std::string& body, const std::string& serviceType,
                         const std::string& hostPort, std::string& baseUrl, std::string& controlUrl);

// Whether the bytes so far hold a whole HTTP answer: its header and, when
// it gives a Content-Length, that many bytes of body.
bool HttpAnswerComplete(const std::string& bytes);

// One request to host:port (dotted) and its answer, read until whole, the
// peer closes, the buffer is full or the waits have passed. Up to three
// tries; a failed connection ends at once. nullopt on failure.
std::optional<std::string> HttpExchange(const std::string& host, std::uint16_t port,
                                        const std::string& request, const DozariSettings& s);
