// The desktop window's bridge: WebKitGTK's script message handler "kolvanto", which answers
// each message with a promise of {ok}|{err} (an object, or the same as JSON text).
interface KolvantoMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface WebKitMessaging {
  messageHandlers?: { kolvanto?: KolvantoMessageHandler };
}

// Only the desktop window has it; a browser has none, or one without our handler.
// eslint-disable-next-line no-var
declare var webkit: WebKitMessaging | undefined;
