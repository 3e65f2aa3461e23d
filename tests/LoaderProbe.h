#pragma once

// The loader looks for samples beside the running program's own file. The
// loader tests copy this test program into folders they prepare and run the
// copy with one of these modes; it reports what an instance loaded there.
namespace tonkeltest
{
constexpr const char* loaderProbeFlag = "--loader-probe";
constexpr const char* deleteProbeFlag = "--loader-delete-probe";
constexpr const char* bankProbeFlag = "--loader-bank-probe";
constexpr const char* closeProbeFlag = "--loader-close-probe";

int runLoaderProbe();
int runDeleteProbe();
int runBankProbe (const char* scenario);
int runCloseProbe();
} // namespace tonkeltest
