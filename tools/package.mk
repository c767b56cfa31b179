# src/Makefile of the ledgerkit package: the package manager runs `make`
# here with MKOCTFILE set, then installs the .oct files it finds.
MKOCTFILE ?= mkoctfile
include flags.mk
# MODULES, the modules the package was made with, and MODULE_DIRS, the
# folders of their headers.
include modules.mk

all: $(MODULES)

# Includes name headers from the top of the tree, here src/.  The sources
# stand at the top, away from their folders: the module folders are searched
# too, for a source that names a header of its own folder without it.
%.oct: %.cc $(wildcard */*.h)
	CXXFLAGS="$(LEDGER_CXXFLAGS)" $(MKOCTFILE) -I. $(addprefix -I,$(MODULE_DIRS)) -o $@ $< $(LEDGER_LIBS)
	@rm -f $(@:.oct=.o)

clean:
	rm -f $(MODULES) *.o

.PHONY: all clean
