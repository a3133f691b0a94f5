// Parameters of the world host fixed at build time.
#pragma once

#include <cstddef>

constexpr float serverCyclesPerSecond = 45.0f;
constexpr float serverUptimeReportInterval = 3600.0f;  // seconds

// What one viewer may cost the world in one cycle. Reading and printing a
// 16 KB message through Guile takes milliseconds, so messages are bounded in
// bytes as well as in number; the rest waits for the next cycle.
constexpr int maximumMessagesPerConnectionAndCycle = 32;
constexpr std::size_t maximumBytesPerConnectionAndCycle = 16 * 1024;
// A longer message from a viewer loses its connection.
constexpr std::size_t maximumClientMessageLength = 64 * 1024;
// Output that a viewer has not taken yet; past this it is dropped.
constexpr std::size_t maximumOutputQueueLength = 16 * 1024 * 1024;
// Connections accepted in one cycle; further requests wait for the next.
constexpr int maximumConnectionsAcceptedPerCycle = 128;

// Chat texts and player names go to every viewer: longer ones are cut, so
// that one viewer's messages cannot multiply into floods for all the others.
constexpr std::size_t maximumBroadcastTextLength = 1024;

// Messages inside messages (begin, server-command, god-mode continuations).
constexpr int maximumMessageNesting = 16;
// Brackets and quote marks of a message's text, checked before it is read
// (Guile's reader recurses on both).
constexpr int maximumTextNesting = 200;
constexpr int maximumQuoteMarks = 1000;

// Wrong god-mode passwords that a connection may send; later ones are
// refused without being compared.
constexpr int maximumWrongGodPasswords = 3;
