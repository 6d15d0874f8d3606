# Two commands matter: `make run` and `make test`. Everything else is here
# for developers.
SHELL := /bin/bash
BUILD_DIR ?= build
JOBS ?= 2
EXE := $(BUILD_DIR)/vossara-case-manager

.PHONY: catalogue setup page mobile configure build run demo serve signing-service test test-host test-unit test-browser test-desktop sync-stress bench lint format clean release install uninstall package

setup:
	@scripts/setup-deps

page: setup
	npm run build --silent

# The same page as an installable offline web app for phones and tablets, in dist-phone/.
mobile: setup
	npm run build:phone --silent

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: page configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then exec $(EXE); \
	else echo "沒有圖形顯示環境 (no display): serving the page in browser mode instead."; \
	     exec scripts/serve-page; fi

# The packaged catalogue from a supplier workbook (.xlsx or .csv); refuses rows that break its rules.
TO ?= assets/catalogue.json
catalogue:
	@test -n "$(FROM)" || { echo "用法 (usage): make catalogue FROM=workbook.xlsx [TO=assets/catalogue.json]"; exit 2; }
	@node tools/catalogue-from-workbook.mjs "$(FROM)" "$(TO)"

demo: page
	@DEMO=1 scripts/serve-page

signing-service: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target vossara-signing-service
	@data=$$(mktemp -d); trap 'rm -rf "$$data"' EXIT; \
	echo "簽署服務 (signing service) at http://127.0.0.1:8787, open enrolment; data in $$data (temporary, removed on Ctrl+C)"; \
	$(BUILD_DIR)/vossara-signing-service --data "$$data" --listen 127.0.0.1:8787 \
	  --public-url http://127.0.0.1:8787 --open-enrolment

test: build mobile
	@scripts/test-all

# Three programs on one Syncthing-synced folder editing at random, once per seed; long, so not
# part of `make test`. Every seed runs even after one fails.
SYNC_STRESS_SEEDS ?= 7 11 23
SYNC_STRESS_EDITS ?= 120
sync-stress: build
	@xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- bash -c '\
	  failed=0; \
	  for seed in $(SYNC_STRESS_SEEDS); do \
	    node e2e/desktop/sync-stress.mjs --seed $$seed --edits $(SYNC_STRESS_EDITS) || failed=1; \
	  done; exit $$failed'

bench: build
	@bench/run-all

lint: setup
	npm run lint
	clang-format --dry-run --Werror $$(git ls-files 'host/*.cpp' 'host/*.hpp')

format:
	npx biome format --write .
	clang-format -i $$(git ls-files 'host/*.cpp' 'host/*.hpp')

# Installing: a build of its own without the test seams (no --automation), for the current user
# under ~/.local unless PREFIX says otherwise (PREFIX=/usr/local for everyone); DESTDIR stages it.
RELEASE_DIR ?= build-release
PREFIX ?= $(HOME)/.local
# Debian's hardening flags (stack protector, fortify, full RELRO, bind now), as its packages use.
HARDENING := DEB_BUILD_MAINT_OPTIONS=hardening=+all
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DVCM_AUTOMATION=OFF \
  -DCMAKE_CXX_FLAGS="$$($(HARDENING) dpkg-buildflags --get CXXFLAGS) $$($(HARDENING) dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$$($(HARDENING) dpkg-buildflags --get LDFLAGS)"
release: page
	@cmake -S . -B $(RELEASE_DIR) $(RELEASE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) > /dev/null
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target vossara-case-manager vcm_icons

install: release
	cmake --install $(RELEASE_DIR) --component app --prefix $(PREFIX)
	@cp $(RELEASE_DIR)/install_manifest_app.txt $(RELEASE_DIR)/installed-files.txt

# Removes exactly the files the last install put there, then the program's own folder.
uninstall:
	@test -f $(RELEASE_DIR)/installed-files.txt || { echo "nothing installed from $(RELEASE_DIR)"; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do rm -f -- "$$file"; done < $(RELEASE_DIR)/installed-files.txt
	@dirname "$$(grep -m1 '/lib/vossara-case-manager/' $(RELEASE_DIR)/installed-files.txt)" | xargs -r rmdir --ignore-fail-on-non-empty
	@rm -f $(RELEASE_DIR)/installed-files.txt
	@echo "uninstalled"

# The two .deb packages (the program; the signing service for a server), in $(PACKAGE_DIR), each
# checked by lintian.
PACKAGE_DIR ?= build-package
package: page
	@cmake -S . -B $(PACKAGE_DIR) $(RELEASE_FLAGS) -DCMAKE_INSTALL_PREFIX=/usr \
	  -DVCM_PACKAGE_BUILD=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > /dev/null
	cmake --build $(PACKAGE_DIR) -j$(JOBS) --target vossara-case-manager vossara-signing-service vcm_icons vcm_package_docs
	@rm -f $(PACKAGE_DIR)/*.deb
	cd $(PACKAGE_DIR) && cpack -G DEB > /dev/null
	lintian --fail-on error,warning $(PACKAGE_DIR)/*.deb
	@ls $(PACKAGE_DIR)/*.deb

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(PACKAGE_DIR) dist dist-phone test-results
