// Message handling: JSON-RPC classification (request, notification, reply
// from the client, garbage), the lifecycle, and dispatch to the features.
// Nothing a client sends ends the server but `exit`; every request gets a
// reply, a broken one the protocol's error.
#include "tools/lsp/server.h"

#include <nlohmann/json.hpp>

#include "tools/lsp/diagnostics.h"
#include "tools/lsp/features.h"

namespace vorna::lsp {
namespace {

using nlohmann::json;

// JSON nested deeper than this is refused before parsing.
constexpr int kMaxDepth = 64;

// A request's params are not what the method takes.
struct BadParams {
  std::string message;
};

bool TooDeep(std::string_view body) {
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (quoted) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

void Send(ServerState& s, const json& message) {
  s.outbox.push_back(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Reply(ServerState& s, const json& id, json result) {
  Send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void ReplyError(ServerState& s, const json& id, int code, const std::string& message) {
  Send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Notify(ServerState& s, const std::string& method, json params) {
  Send(s, {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

const json& Member(const json& object, const char* name) {
  if (!object.is_object()) throw BadParams{std::string("params must be an object")};
  const auto found = object.find(name);
  if (found == object.end()) throw BadParams{std::string("missing '") + name + "'"};
  return *found;
}

std::string StringMember(const json& object, const char* name) {
  const json& v = Member(object, name);
  if (!v.is_string()) throw BadParams{std::string("'") + name + "' must be a string"};
  return v.get<std::string>();
}

std::size_t IndexMember(const json& object, const char* name) {
  const json& v = Member(object, name);
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<long long>() >= 0))
    throw BadParams{std::string("'") + name + "' must be a number from 0"};
  return v.get<std::size_t>();
}

std::string UriOf(const json& params) {
  return StringMember(Member(params, "textDocument"), "uri");
}

Position PositionOf(const json& params) {
  const json& p = Member(params, "position");
  return Position{IndexMember(p, "line"), IndexMember(p, "character")};
}

json Capabilities() {
  return {
      {"positionEncoding", "utf-16"},  {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
      {"hoverProvider", true},         {"completionProvider", json::object()},
      {"definitionProvider", true},    {"referencesProvider", true},
      {"documentSymbolProvider", true}};
}

void ScheduleDiagnostics(Document& doc, long long now_ms, long long delay_ms) {
  doc.diagnostics_due = true;
  doc.due_ms = now_ms + delay_ms;
}

void PublishEmpty(ServerState& s, const std::string& uri) {
  Notify(s, "textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
}

// A text that would take the open texts over their bound is not kept; the
// user is told once why the file gets no help.
bool Fits(ServerState& s, const std::string& uri, std::size_t old_size, std::size_t new_size) {
  if (s.store.total_bytes - old_size + new_size <= kMaxOpenBytes) return true;
  Notify(s, "window/showMessage",
         {{"type", 2},
          {"message", "vorna lsp: " + uri + " is left unchecked: the open files exceed " +
                          std::to_string(kMaxOpenBytes >> 20) + " MiB"}});
  return false;
}

void DidOpen(ServerState& s, const json& params, long long now_ms) {
  const json& item = Member(params, "textDocument");
  const std::string uri = StringMember(item, "uri");
  std::string text = StringMember(item, "text");
  const auto existing = s.store.documents.find(uri);
  const std::size_t old_size =
      existing == s.store.documents.end() ? 0 : existing->second.text.size();
  if (!Fits(s, uri, old_size, text.size())) {
    Close(s.store, uri);
    return;
  }
  Document& doc = s.store.documents[uri];
  const json& version = Member(item, "version");
  doc.version = version.is_number_integer() ? version.get<long long>() : 0;
  SetText(s.store, doc, std::move(text));
  ScheduleDiagnostics(doc, now_ms, 0);
}

void DidChange(ServerState& s, const json& params, long long now_ms) {
  const json& id = Member(params, "textDocument");
  const std::string uri = StringMember(id, "uri");
  const auto found = s.store.documents.find(uri);
  if (found == s.store.documents.end()) return;
  const json& changes = Member(params, "contentChanges");
  if (!changes.is_array() || changes.empty()) return;
  // Full sync: the last change holds the whole text.
  const json& last = changes.back();
  if (!last.is_object() || last.contains("range")) return;
  std::string text = StringMember(last, "text");
  if (!Fits(s, uri, found->second.text.size(), text.size())) {
    Close(s.store, uri);
    PublishEmpty(s, uri);
    return;
  }
  Document& doc = found->second;
  const auto version = id.find("version");
  if (version != id.end() && version->is_number_integer()) doc.version = version->get<long long>();
  SetText(s.store, doc, std::move(text));
  ScheduleDiagnostics(doc, now_ms, kDebounceMs);
}

void DidClose(ServerState& s, const json& params) {
  const std::string uri = UriOf(params);
  if (s.store.documents.count(uri) == 0) return;
  Close(s.store, uri);
  PublishEmpty(s, uri);  // the editor drops what it shows for the file
}

Document* Find(ServerState& s, const json& params) {
  const auto found = s.store.documents.find(UriOf(params));
  return found == s.store.documents.end() ? nullptr : &found->second;
}

void Request(ServerState& s, const json& id, const std::string& method, const json& params) {
  if (method == "initialize") {
    if (s.phase != Phase::kStarting) {
      ReplyError(s, id, kInvalidRequest, "initialize was already received");
      return;
    }
    s.phase = Phase::kRunning;
    Reply(s, id, {{"capabilities", Capabilities()}, {"serverInfo", {{"name", "vorna lsp"}}}});
    return;
  }
  if (s.phase == Phase::kStarting) {
    ReplyError(s, id, kServerNotInitialized, "the server is not initialized yet");
    return;
  }
  if (s.phase == Phase::kShutDown) {
    ReplyError(s, id, kInvalidRequest, "the server is shut down: only exit is taken");
    return;
  }
  if (method == "shutdown") {
    s.phase = Phase::kShutDown;
    Reply(s, id, nullptr);
    return;
  }
  const bool hover = method == "textDocument/hover";
  const bool completion = method == "textDocument/completion";
  const bool definition = method == "textDocument/definition";
  const bool references = method == "textDocument/references";
  const bool symbols = method == "textDocument/documentSymbol";
  if (!hover && !completion && !definition && !references && !symbols) {
    ReplyError(s, id, kMethodNotFound, "unknown method " + method);
    return;
  }
  const std::string uri = UriOf(params);
  Document* doc = Find(s, params);
  if (symbols) {
    Reply(s, id, doc ? DocumentSymbols(*doc) : json::array());
    return;
  }
  const Position at = PositionOf(params);
  if (!doc) {
    Reply(s, id, completion ? json{{"isIncomplete", false}, {"items", json::array()}} : json());
    return;
  }
  if (hover) Reply(s, id, Hover(*doc, at));
  if (completion) Reply(s, id, Completion(*doc, at));
  if (definition) Reply(s, id, Definition(*doc, uri, at));
  if (references) {
    bool include_declaration = true;
    const auto context = params.find("context");
    if (context != params.end() && context->is_object()) {
      const auto flag = context->find("includeDeclaration");
      if (flag != context->end() && flag->is_boolean()) include_declaration = flag->get<bool>();
    }
    Reply(s, id, References(*doc, uri, at, include_declaration));
  }
}

void Notification(ServerState& s, const std::string& method, const json& params, long long now_ms) {
  if (method == "exit") {
    s.exit_requested = true;
    s.exit_status = s.phase == Phase::kShutDown ? 0 : 1;
    return;
  }
  if (s.phase != Phase::kRunning) return;  // dropped before initialize and after shutdown
  if (method == "textDocument/didOpen") {
    DidOpen(s, params, now_ms);
  } else if (method == "textDocument/didChange") {
    DidChange(s, params, now_ms);
  } else if (method == "textDocument/didClose") {
    DidClose(s, params);
  }
  // Everything else ($/cancelRequest, initialized, $/setTrace, ...) needs
  // nothing: requests are answered at once, so there is nothing to cancel.
}

// The id of a message if it is one JSON-RPC allows (number, string); a
// null json for none.
bool ValidId(const json& id) { return id.is_number_integer() || id.is_string(); }

}  // namespace

void HandleMessage(ServerState& s, std::string_view body, long long now_ms) {
  if (TooDeep(body)) {
    ReplyError(s, nullptr, kInvalidRequest, "message nested too deeply");
    return;
  }
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    ReplyError(s, nullptr, kParseError, "the message is no valid JSON");
    return;
  }
  if (!message.is_object()) {
    ReplyError(s, nullptr, kInvalidRequest, "a message must be a JSON object");
    return;
  }
  const auto id = message.find("id");
  const bool has_id = id != message.end();
  const json reply_id = has_id && ValidId(*id) ? *id : json();
  const auto version = message.find("jsonrpc");
  const auto method = message.find("method");
  if (version == message.end() || *version != "2.0") {
    ReplyError(s, reply_id, kInvalidRequest, "jsonrpc must be \"2.0\"");
    return;
  }
  if (method == message.end()) {
    // A reply to a request of ours (we send none that expect one): dropped.
    if (has_id && (message.contains("result") || message.contains("error"))) return;
    ReplyError(s, reply_id, kInvalidRequest, "a message needs a method");
    return;
  }
  if (!method->is_string() || (has_id && !ValidId(*id))) {
    ReplyError(s, reply_id, kInvalidRequest, "method must be a string, id a number or string");
    return;
  }
  const auto params_at = message.find("params");
  // By reference: a didOpen's params hold the whole text.
  static const json kNoParams = json::object();
  const json& params = params_at == message.end() ? kNoParams : *params_at;
  const std::string name = method->get<std::string>();
  try {
    if (has_id && name != "exit") {
      Request(s, *id, name, params);
    } else {
      Notification(s, name, params, now_ms);
    }
  } catch (const BadParams& bad) {
    // A notification has nobody to tell.
    if (has_id) ReplyError(s, *id, kInvalidParams, name + ": " + bad.message);
  } catch (const json::exception& e) {
    if (has_id) ReplyError(s, *id, kInvalidParams, name + ": " + e.what());
  }
}

void HandleUnframed(ServerState& s, bool too_large) {
  ReplyError(s, nullptr, kInvalidRequest,
             too_large ? "message too large: it was skipped"
                       : "broken message header (Content-Length missing or invalid)");
}

void PublishDue(ServerState& s, long long now_ms) {
  for (auto& [uri, doc] : s.store.documents) {
    if (!doc.diagnostics_due || doc.due_ms > now_ms) continue;
    doc.diagnostics_due = false;
    Notify(s, "textDocument/publishDiagnostics",
           {{"uri", uri}, {"version", doc.version}, {"diagnostics", Diagnostics(doc)}});
  }
}

std::optional<long long> NextDue(const ServerState& s) {
  std::optional<long long> next;
  for (const auto& [uri, doc] : s.store.documents) {
    if (doc.diagnostics_due && (!next || doc.due_ms < *next)) next = doc.due_ms;
  }
  return next;
}

}  // namespace vorna::lsp
