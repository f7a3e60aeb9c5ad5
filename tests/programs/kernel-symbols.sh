#!/usr/bin/env bash
# The AVX2 kernels' object may define code only in their own namespace or for AVX2's own
# vector types: any other function it defines (an inline function or template instantiation
# compiled for AVX2) could be picked by the linker in place of the baseline's copy, and run
# on a CPU without AVX.
#   kernel-symbols.sh OBJECT...
set -euo pipefail
status=0
for object in "$@"; do
  symbols="$(nm --demangle --defined-only "$object")"
  # Code symbols: global (T), weak (W) and indirect (i); data cannot carry instructions.
  shared="$(echo "$symbols" | awk '$2 ~ /^[TWi]$/' | cut -d' ' -f3- \
    | grep -v -e '^kernels::avx2::' -e 'xsimd::avx2' -e 'xsimd::fma3<xsimd::avx2>' -e 'xsimd::sse4_2' || true)"
  if [ -n "$shared" ]; then
    echo "$object defines code outside the AVX2 kernels' namespace:" >&2
    echo "$shared" >&2
    status=1
  fi
  echo "$symbols" | grep -q ' kernels::avx2::set$' \
    || { echo "$object does not define kernels::avx2::set" >&2; status=1; }
done
exit $status
