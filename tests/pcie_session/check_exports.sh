#!/usr/bin/env bash
# The PCIe library exports the pc functions, eatparams, the parameter model and the base runtime
# and transport classes, and nothing else of its internals.
set -euo pipefail
lib=$1
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}' | c++filt)
fail=0
for name in pcOpenDefaultRM pcOpen pcClose pcSetAttribute pcGetAttribute pcWrite pcRead pcVPrintf pcVScanf \
            pcVQueryf pcReadSTB pcClear pcSetBuf pcStatusDesc pcEnumeratePCIeDevices pcModuleInfo \
            pcFastSettingSupported pcFastQuerySupported pcFastSetReal64 pcFastSetInt32 pcFastSetMultiple \
            pcFastQueryReal64 pcFastQueryInt32 pcFastSendControlMessage; do
  grep -qx "$name" <<<"$symbols" || { echo "missing export: $name"; fail=1; }
done
grep -q '^eatparams(' <<<"$symbols" || { echo "missing export: eatparams"; fail=1; }
grep -q '^CPcieDeviceInfo::' <<<"$symbols" || { echo "missing export: CPcieDeviceInfo"; fail=1; }
stray=$(grep -v -E '^(pc[A-Z]|eatparams\(|CPcieDeviceInfo::|typeinfo (name )?for (CPcieDeviceInfo|Brantel::)|vtable for (CPcieDeviceInfo|Brantel::)|Brantel::|VTT for Brantel::|_init$|_fini$|__bss_start|_edata|_end)' <<<"$symbols" || true)
if [ -n "$stray" ]; then
  echo "exports beyond the API:"
  echo "$stray"
  fail=1
fi
exit $fail
