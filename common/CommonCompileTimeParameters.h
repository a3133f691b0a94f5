// Parameters fixed at build time that more than one program needs.
// They are constants, so they are usable during static initialisation,
// before the Scheme interpreter starts.
#pragma once

#include "BuildConfiguration.h"

#include <cstddef>
#include <cstdint>

constexpr unsigned short serverPort = 12345;
constexpr unsigned short fileServerPort = 12346;
constexpr char sharedDataDirectory[] = ORVANE_SHARED_DATA_DIRECTORY;

// A file connection ends when its next request has not arrived whole this
// many seconds after the listing or the previous reply, or when a reply has
// made no progress for this many seconds. Only the test builds of the world
// host and of the viewer define a shorter deadline.
#ifndef ORVANE_FILE_CONNECTION_DEADLINE
#define ORVANE_FILE_CONNECTION_DEADLINE 60
#endif
constexpr int fileRequestDeadline = ORVANE_FILE_CONNECTION_DEADLINE;
constexpr int fileReplyStallDeadline = ORVANE_FILE_CONNECTION_DEADLINE;
// A client's file connection ends when a reply (or the listing) has made no
// progress for this many seconds, or a request could not be sent as long.
constexpr int fileTransferStallDeadline = ORVANE_FILE_CONNECTION_DEADLINE;
// It also ends when it falls behind a minimum rate, however steadily its
// bytes trickle: from the connection (for the listing), and again from each
// request sent while no reply is awaited (a batch), the bytes received plus
// fileReplyAllowance for each request must reach minimumFileTransferRate a
// second past the first fileTransferStallDeadline seconds.
constexpr std::size_t minimumFileTransferRate = 16 * 1024;
constexpr std::size_t fileReplyAllowance = 4 * 1024;
// The longest listing a client takes, like the longest message of the
// world port: one that announces more is refused from its header.
constexpr std::uint32_t largestFileListingLength = 16u << 20;
// File connections that one peer address may hold at once, served or
// waiting to be; a further one is closed at once.
constexpr int fileConnectionsPerAddress = 8;
