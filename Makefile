# ledgerkit: lossless JSON for the Octave interpreter.
#   make          build the modules
#   make check    install what is missing, build, run every test
#   make check-octave   the same on Octave 6.2, 9.4 and 11.3, in Debian chroots
#   make demo     a short tour on a shipped sample
#   make bench    compare with the interpreter's jsondecode/jsonencode

MKOCTFILE ?= mkoctfile
OCTAVE    ?= octave-cli
include tools/flags.mk

# The one list of modules.  The user functions that read and write are
# modules of their own, as the interpreter's builtins are compiled
# functions: a call costs no more.  Scripts and tests take the list from
# `make -s print-modules`; the package carries it in src/modules.mk.
MODULES = reader/__ledgerscan__.oct writer/__ledgeremit__.oct \
          reader/ledgerdecode.oct reader/loadledger.oct \
          writer/ledgerencode.oct writer/saveledger.oct \
          convert/__ledgerconvert__.oct stream/__ledgerstream__.oct \
          patch/__ledgerpatch__.oct query/ledgerquery.oct
# Test-only helpers (reference implementations used as oracles).
TEST_MODULES = tests/__ledgeroracle__.oct tests/__ledgercompare__.oct tests/__keepcompare__.oct \
               tests/__ledgertouch__.oct

.PHONY: all test-modules deps check check-octave test clean bench demo dist install \
        fuzz sanitize sanitized print-modules print-test-modules print-include-path headers-alone FORCE

# Plain `make` only builds; the targets that run something install what is
# missing first.
all: $(MODULES)

test-modules: $(TEST_MODULES)

print-modules:
	@printf '%s\n' $(MODULES)

print-test-modules:
	@printf '%s\n' $(TEST_MODULES)

deps:
	@bash tools/deps.sh

# Includes are written from the top of the tree.
LEDGER_INCLUDES = -I.

# The compiler writes down the headers a module includes while it builds
# it (mkoctfile passes CXXFLAGS on; the file is named here, since mkoctfile
# may compile in a temporary folder): a change to any of them rebuilds the
# module.  A module without that list, built before it was kept, is rebuilt.
DEPFLAGS = -MMD -MP -MT $@ -MF $(@:.oct=.d)
.SECONDEXPANSION:
%.oct: %.cc $$(if $$(wildcard $$*.d),,FORCE)
	CXXFLAGS="$(LEDGER_CXXFLAGS) $(DEPFLAGS)" $(MKOCTFILE) $(LEDGER_INCLUDES) -o $@ $< $(LEDGER_LIBS)
	@rm -f $(@:.oct=.o)

# The same modules built with AddressSanitizer and UndefinedBehaviorSanitizer
# under sanitize/, for tools/sanitize.sh.
SANITIZERS = -fsanitize=address,undefined -fno-omit-frame-pointer
SANITIZED = $(addprefix sanitize/,$(MODULES) $(TEST_MODULES))
sanitized: $(SANITIZED)

sanitize/%.oct: %.cc $$(if $$(wildcard sanitize/$$*.d),,FORCE)
	@mkdir -p $(@D)
	CXXFLAGS="$(filter-out -O%,$(LEDGER_CXXFLAGS)) -O1 $(SANITIZERS) $(DEPFLAGS)" \
	LDFLAGS="$(SANITIZERS)" $(MKOCTFILE) $(LEDGER_INCLUDES) -o $@ $< $(LEDGER_LIBS)
	@rm -f $(@:.oct=.o)

FORCE:

# Each header of the product compiles on its own (tests/headers.sh): alone,
# as the first thing of a source, with the modules' flags.  A stamp under
# build/alone/ records a pass; the compiler's list of what the header
# includes says when to compile it again.  Most headers include
# <octave/oct.h> first: a precompiled copy of it, found before the
# interpreter's own headers, spares parsing it for each, and a header that
# does not include it does not get it.
HEADERS = $(sort $(wildcard core/*.h $(addsuffix *.h,$(dir $(MODULES)))))
ALONE = $(HEADERS:%=build/alone/%.ok)
ALONE_PCH_DIR = build/alone/pch
ALONE_PCH = $(ALONE_PCH_DIR)/octave/oct.h.gch
OCTINCLUDEDIR = $(shell $(MKOCTFILE) -p OCTINCLUDEDIR)
ALONE_CXX = $(shell $(MKOCTFILE) -p CXX) $(LEDGER_CXXFLAGS) $(LEDGER_INCLUDES)
OCTAVE_INCFLAGS = $(shell $(MKOCTFILE) -p INCFLAGS)
headers-alone: $(ALONE)

build/alone/%.ok: % Makefile tools/flags.mk | $(ALONE_PCH)
	@mkdir -p $(@D)
	$(ALONE_CXX) -I$(ALONE_PCH_DIR) $(OCTAVE_INCFLAGS) -fsyntax-only -MMD -MP -MT $@ -MF $(@:.ok=.d) -x c++ $<
	@touch $@

$(ALONE_PCH): Makefile tools/flags.mk
	@rm -rf $(@D) && mkdir -p $(@D) && ln -s $(OCTINCLUDEDIR)/* $(@D)/
	$(ALONE_CXX) $(OCTAVE_INCFLAGS) -x c++-header $(OCTINCLUDEDIR)/oct.h -o $@

# The include path of the modules' sources (tests/rebuilds.sh).
print-include-path:
	@echo $(LEDGER_INCLUDES)

-include $(wildcard $(patsubst %.oct,%.d,$(MODULES) $(TEST_MODULES) $(SANITIZED)) $(ALONE:.ok=.d))

check: deps all test-modules
	@bash tools/run-tests.sh

test: check

# The suite on Octave 6.2 (Debian 11), 9.4 (Debian 13) and 11.3 (Debian
# testing), each in a
# Debian chroot cached outside the work tree; needs root.
#   make check-octave [RELEASES="bullseye trixie forky"] [LEDGER_CHECK_TARGET=sanitize]
RELEASES =
check-octave:
	@bash tools/check-octave.sh $(RELEASES)

clean:
	rm -f $(MODULES) $(TEST_MODULES) $(patsubst %.oct,%.[do],$(MODULES) $(TEST_MODULES))
	rm -rf build sanitize dist fuzz/out ledgerkit-*.tar.gz

dist:
	@bash tools/dist.sh

install: deps dist
	@bash tools/install.sh

demo: deps all
	@bash tools/demo.sh

# Fuzzing and sanitizer runs: fuzz/run.sh, tools/sanitize.sh.
FUZZ_SECONDS ?= 600

fuzz: deps
	@bash fuzz/run.sh $(FUZZ_SECONDS)

sanitize: deps
	@bash tools/sanitize.sh

# Benchmark against jsondecode/jsonencode; not part of make check.
#   make bench [DATA=folder of *.json] [ONLY=regexp of document names]
DATA = $(wildcard ../shared/bench-data)
ONLY =
bench: deps all test-modules
	LEDGER_BENCH_DATA="$(DATA)" LEDGER_BENCH_ONLY="$(ONLY)" \
	$(OCTAVE) --no-gui --norc --no-history --quiet --no-window-system \
	  --eval 'addpath("bench"); bench(getenv("LEDGER_BENCH_DATA"), 7, 3, getenv("LEDGER_BENCH_ONLY"))'
