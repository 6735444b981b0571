# Quillbox desktop. `make run` starts the program, `make test` runs every test; each
# installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The test and benchmark programs trust a root generated for the local TLS services; the
# program itself (make run, the package) never does.
TEST_FLAGS = -DQUILLBOX_TEST_ROOT=ON

.PHONY: all deps build run test unit-test app-test page-test bench format package clean

all: build

deps:
	@bash scripts/install-deps.sh all

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run:
	@bash scripts/install-deps.sh run
	@$(MAKE) --no-print-directory build
	@bash scripts/run.sh $(BUILD)/backend/quillbox

test: deps
	@cmake -S . -B $(BUILD) $(TEST_FLAGS) $(CMAKE_FLAGS) >/dev/null
	@$(MAKE) --no-print-directory build
	@bash scripts/test.sh $(BUILD)

unit-test: build
	cd $(BUILD) && ctest -L unit --output-on-failure -j $(JOBS)

app-test: build
	cd $(BUILD) && ctest -L app --output-on-failure

page-test:
	@bash scripts/page-test.sh

bench:
	@cmake -S . -B $(BUILD) $(TEST_FLAGS) $(CMAKE_FLAGS) >/dev/null
	@$(MAKE) --no-print-directory build
	@bash bench/run.sh $(BUILD)

format:
	@find backend shell tests bench -name '*.cc' -o -name '*.h' | grep -v node_modules | xargs clang-format -i

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
