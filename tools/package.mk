# src/Makefile of the ledgerkit package: the package manager runs `make`
# here with MKOCTFILE set, then installs the .oct files it finds.
MKOCTFILE ?= mkoctfile
include flags.mk
# MODULES, the modules the package was made with.
include modules.mk

all: $(MODULES)

# Includes name headers from the top of the tree, here src/.
%.oct: %.cc $(wildcard */*.h)
	CXXFLAGS="$(LEDGER_CXXFLAGS)" $(MKOCTFILE) -I. -o $@ $< $(LEDGER_LIBS)
	@rm -f $(@:.oct=.o)

clean:
	rm -f $(MODULES) *.o

.PHONY: all clean
