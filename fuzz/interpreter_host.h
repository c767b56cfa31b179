// The interpreter the harnesses' values need.  It is started once, before
// the first input, and kept for the whole run: starting or tearing one
// down per input would cost more than the input's work.  A harness that
// needs more set up defines ledger_fuzz_setup, which runs after it.
//
// Copyright (C) 2026 ledgerkit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEDGERKIT_FUZZ_INTERPRETER_HOST_H
#define LEDGERKIT_FUZZ_INTERPRETER_HOST_H

#include <octave/oct.h>
#include <octave/interpreter.h>

extern "C" void ledger_fuzz_setup () __attribute__ ((weak));

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  static octave::interpreter *host = new octave::interpreter ();
  (void) host;
  if (ledger_fuzz_setup)
    ledger_fuzz_setup ();
  return 0;
}

#endif
