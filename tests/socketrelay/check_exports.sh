#!/usr/bin/env bash
# The LAN library exports the sc functions, eatparams and the parameter model,
# and nothing of its internals.
set -euo pipefail
lib=$1
symbols=$(nm -D --defined-only "$lib" | awk '{print $3}' | c++filt)
fail=0
for name in scOpenDefaultRM scOpen scClose scSetAttribute scGetAttribute scWrite scRead scVPrintf scVScanf \
            scVQueryf scReadSTB scClear scSetBuf scStatusDesc scEnumerateSocketDevices \
            scFastSettingSupported scFastQuerySupported scFastSetReal64 scFastSetInt32 scFastSetMultiple \
            scFastQueryReal64 scFastQueryInt32 scFastSendControlMessage; do
  grep -qx "$name" <<<"$symbols" || { echo "missing export: $name"; fail=1; }
done
grep -q '^eatparams(' <<<"$symbols" || { echo "missing export: eatparams"; fail=1; }
grep -q '^CPcieDeviceInfo::' <<<"$symbols" || { echo "missing export: CPcieDeviceInfo"; fail=1; }
stray=$(grep -v -E '^(sc[A-Z]|eatparams\(|CPcieDeviceInfo::|typeinfo (name )?for CPcieDeviceInfo|vtable for CPcieDeviceInfo|_init$|_fini$|__bss_start|_edata|_end)' <<<"$symbols" || true)
if [ -n "$stray" ]; then
  echo "exports beyond the API:"
  echo "$stray"
  fail=1
fi
exit $fail
