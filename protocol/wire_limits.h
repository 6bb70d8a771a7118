// SPDX-License-Identifier: MIT
#pragma once
// Bounds the app and every backend hold to, in Unicode code points (the mailbox SQL of
// supabase/migrations checks the same numbers with char_length).

namespace thrumlet {

inline constexpr int minimumCodeLength = 6;
inline constexpr int maximumCodeLength = 64;
// A sender's display name as stored with a thump.
inline constexpr int maximumNameLength = 64;
// The most rows one "peek_thumps" answer holds and ids one "ack_thumps" call names; a full
// answer means more are waiting.
inline constexpr int maximumThumpsPerPeek = 500;
// The sender's newest thumps of a code that one "thump_receipts" answer tells about.
inline constexpr int maximumReceiptsPerAnswer = 10;

} // namespace thrumlet
