// Sixteen bytes of the text at a time, where the processor has SSE2 (every
// x86-64 build): the bytes that end a string's verbatim run, a run of
// spaces or a run of digits, found with one comparison each.  Elsewhere
// LEDGERKIT_BYTE_BLOCKS is not defined and the scanner's loops a word at a
// time do the same work.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_READER_BYTE_BLOCKS_H
#define LEDGERKIT_READER_BYTE_BLOCKS_H

#include <cstddef>

#if defined (__SSE2__)
#include <emmintrin.h>
#define LEDGERKIT_BYTE_BLOCKS 1

namespace ledger
{
  constexpr std::size_t block_bytes = 16;

  // Bit K set where byte K of the sixteen at P (all of them in the text)
  // ends a verbatim run: a quote, a reverse solidus or a control byte.
  // Bytes from 0x80 on are kept as they are, as a word at a time keeps them.
  inline unsigned
  run_stops (const unsigned char *p)
  {
    const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p));
    const __m128i quote = _mm_cmpeq_epi8 (v, _mm_set1_epi8 ('"'));
    const __m128i solidus = _mm_cmpeq_epi8 (v, _mm_set1_epi8 ('\\'));
    // Unsigned: a byte up to 0x1F is its own maximum with 0x1F.
    const __m128i low = _mm_set1_epi8 (0x1F);
    const __m128i control = _mm_cmpeq_epi8 (_mm_max_epu8 (v, low), low);
    return static_cast<unsigned> (_mm_movemask_epi8 (
             _mm_or_si128 (_mm_or_si128 (quote, solidus), control)));
  }

  // Bit K set where byte K of the sixteen at P is not a decimal digit.
  inline unsigned
  non_digits (const unsigned char *p)
  {
    const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p));
    // A digit is at most 9 past '0', unsigned.
    const __m128i past = _mm_sub_epi8 (v, _mm_set1_epi8 ('0'));
    const __m128i nine = _mm_set1_epi8 (9);
    return ~static_cast<unsigned> (_mm_movemask_epi8 (
             _mm_cmpeq_epi8 (_mm_max_epu8 (past, nine), nine))) & 0xFFFFu;
  }

  // Bit K set where byte K of the sixteen at P is not a space.
  inline unsigned
  non_spaces (const unsigned char *p)
  {
    const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p));
    return ~static_cast<unsigned> (_mm_movemask_epi8 (
             _mm_cmpeq_epi8 (v, _mm_set1_epi8 (' ')))) & 0xFFFFu;
  }
}
#endif

#endif
