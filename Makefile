# The front door. CMake and Ninja do the work, in build/arm (the image) and build/host (the tests).

# Folders with your own copies of the two libraries. By default they come from Debian's source packages.
LIBFDT_DIR ?=
XZ_EMBEDDED_DIR ?=

BUILD_PACKAGES := cmake ninja-build gcc-arm-none-eabi libstdc++-arm-none-eabi-dev libnewlib-dev xz-utils bzip2
RUN_PACKAGES := $(BUILD_PACKAGES) qemu-system-arm qemu-efi-arm
TEST_PACKAGES := $(RUN_PACKAGES) u-boot-qemu seabios swtpm g++ libgtest-dev libgmock-dev libunicorn-dev

# A variable as one shell word, whatever it holds.
word_of = '$(subst ','\'',$(value $1))'
unexport KERNEL IMAGE KERNEL_BSS

build = tools/build $1 $(call word_of,LIBFDT_DIR) $(call word_of,XZ_EMBEDDED_DIR) $2
image_arguments = $(call word_of,KERNEL) $(call word_of,IMAGE) $(call word_of,KERNEL_BSS)

# Bad input stops make itself, so that the complaint is the only line and nothing is installed for it.
stop_on = $(if $1,$(error $1))

.PHONY: run image test bench clean
.NOTPARALLEL:
.SILENT:

run:
	tools/install-packages $(RUN_PACKAGES)
	$(call build,arm)
	tools/run-probe build/arm

image:
	$(call stop_on,$(shell image/make-image --check $(image_arguments) 2>&1))
	tools/install-packages $(BUILD_PACKAGES)
	$(call build,arm)
	image/make-image build/arm $(image_arguments)

test:
	tools/install-packages $(TEST_PACKAGES)
	$(call build,arm)
	$(call build,host)
	ctest --test-dir build/host --parallel $$(nproc) --output-on-failure --no-tests=error

bench:
	tools/install-packages $(TEST_PACKAGES)
	$(call build,arm)
	$(call build,host,bench)
	build/host/tests/bench $(call word_of,KERNEL)

clean:
	rm -rf build
