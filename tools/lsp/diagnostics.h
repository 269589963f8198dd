// The checker's findings on a document as LSP diagnostics.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>

#include "tools/lsp/documents.h"

namespace vorna::lsp {

// Findings beyond this many are summed up in one last diagnostic.
inline constexpr std::size_t kMaxDiagnostics = 1000;

// Lists above this size are not checked as they are typed: the checker
// would hold the server for seconds (about 0.35 s a MiB); one diagnostic
// says so, and `vorna check` still checks them.
inline constexpr std::size_t kMaxCheckedBytes = 1u << 20;

// LSP severities.
inline constexpr int kSeverityError = 1;
inline constexpr int kSeverityWarning = 2;
inline constexpr int kSeverityInformation = 3;

// The diagnostics array of a document (exact UTF-16 ranges, severity, code,
// source "vorna").
nlohmann::json Diagnostics(const Document& doc, std::size_t max_count = kMaxDiagnostics,
                           std::size_t max_checked_bytes = kMaxCheckedBytes);

}  // namespace vorna::lsp
