/*
 * Builds the script injected into each page: Qt's web channel client, followed by the page API
 * with the window label and the bridge object name filled in. In the page, the API defines itself
 * only once and numbers each invoke call. Each call's promise is kept until the bridge's answered
 * signal returns that number. Calls made before the channel connects are queued, and the script
 * polls every 5 ms until the channel transport exists. listen tells the shell only about an
 * event's first handler, and unlisten tells it only when the last handler goes; bridge events are
 * dispatched by name to every handler.
 */
#include "framework/page_script.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>

namespace veltrane::fw {

namespace {

// Calls made before the channel is up wait in a queue; answers and events arrive as JSON text.
const char* const kPageApi = R"JS(
(function () {
  'use strict';
  if (window.__VELTRANE_SHELL__) return;
  var label = %1;
  var seq = 0;
  var pending = new Map();
  var listeners = new Map();
  var bridge = null;
  var queue = [];
  function send(fn) { if (bridge) fn(bridge); else queue.push(fn); }
  function parse(text) { try { return JSON.parse(text); } catch (e) { return null; } }
  function deliver(name, text) {
    var handlers = listeners.get(name);
    if (!handlers) return;
    var payload = parse(text);
    Array.from(handlers).forEach(function (entry) {
      try { entry.handler({ event: name, id: entry.id, payload: payload }); } catch (e) { console.error(e); }
    });
  }
  var shell = {
    label: label,
    invoke: function (command, args) {
      return new Promise(function (resolve, reject) {
        var id = String(++seq);
        pending.set(id, { resolve: resolve, reject: reject });
        var text;
        try { text = JSON.stringify(args === undefined || args === null ? {} : args); }
        catch (e) { pending.delete(id); reject(String(e)); return; }
        send(function (b) { b.invoke(id, String(command), text); });
      });
    },
    // The shell learns which events a page listens to (it waits for the pages that listen to
    // "app:closing" before the program ends).
    listen: function (event, handler) {
      var entry = { id: ++seq, handler: handler };
      if (!listeners.has(event)) listeners.set(event, new Set());
      var set = listeners.get(event);
      var first = set.size === 0;
      set.add(entry);
      var unlisten = function () {
        if (set.delete(entry) && set.size === 0)
          shell.invoke('event|unlisten', { event: String(event) }).catch(function () {});
      };
      var told = first ? shell.invoke('event|listen', { event: String(event) }) : Promise.resolve();
      return told.then(function () { return unlisten; }, function () { return unlisten; });
    },
    emit: function (event, payload) {
      return shell.invoke('event|emit', { event: event, payload: payload === undefined ? null : payload });
    }
  };
  Object.defineProperty(window, '__VELTRANE_SHELL__', { value: Object.freeze(shell), enumerable: false });
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(connect, 5); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var b = channel.objects.%2;
      b.answered.connect(function (id, ok, text) {
        var call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        if (ok) call.resolve(parse(text)); else call.reject(text);
      });
      b.event.connect(deliver);
      window.__VELTRANE_IPC__ = channel;
      bridge = b;
      queue.splice(0).forEach(function (fn) { fn(b); });
    });
  }
  connect();
})();
)JS";

// Reads Qt's web channel client from its resource; returns an empty string when the resource
// cannot be opened.
QString channel_client() {
  QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace

QString page_api_script(const QString& window_label) {
  // Read once, on the first call, and shared by every window's script.
  static const QString client = channel_client();
  // Serializing a one-element array lets the JSON writer quote and escape the label: main becomes
  // ["main"].
  const QString label = QString::fromUtf8(QJsonDocument(QJsonArray{window_label}).toJson(QJsonDocument::Compact));
  // The label as a JS string literal: the one element of a JSON array.
  const QString literal = label.mid(1, label.size() - 2);
  // Both markers are filled in one pass, so a %2 inside the label is not replaced again.
  return client + QStringLiteral("\n") + QString::fromUtf8(kPageApi).arg(literal, QString::fromLatin1(kBridgeObjectName));
}

}  // namespace veltrane::fw
