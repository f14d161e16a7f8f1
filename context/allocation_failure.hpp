#pragma once

namespace context {

// The program's operator new reports an exhausted memory as
// "memory allocation of N bytes failed" and aborts at once, without unwinding.
// Calling this keeps that replacement linked into the program.
void report_allocation_failures();

} // namespace context
