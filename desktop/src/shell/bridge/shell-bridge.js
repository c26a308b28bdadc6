// window.shellBridge: what a page of the program sees of the shell. Installed at document
// creation, before the page's own scripts; talks to the page's endpoint over Qt WebChannel.
(function () {
    'use strict';

    /* @qwebchannel.js@ */

    // Text that is not well-formed UTF-16 (an unpaired surrogate, as half an emoji leaves it)
    // must not cost a message: the shell's JSON reader refuses an escaped lone surrogate, and
    // Qt turns one in a plain text into "?". Each lone half goes to the shell as U+FFFD.
    const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

    function wellFormed(text) {
        return text.replace(LONE_SURROGATE, '\ufffd');
    }

    // JSON text of a value for the shell. JSON.stringify writes a lone half as an escape
    // ("\ud83d"), in keys and values at any depth alike; such an escape becomes "\ufffd". The
    // scan goes from escape to escape: an escaped backslash is taken as one, so a literal
    // backslash followed by "ud83d" stays text, and an escaped whole pair is kept.
    const ESCAPE = /\\\\|\\u[dD][89abAB][0-9a-fA-F]{2}\\u[dD][c-fC-F][0-9a-fA-F]{2}|\\u[dD][89a-fA-F][0-9a-fA-F]{2}/g;

    function jsonText(value) {
        const text = wellFormed(JSON.stringify(value) ?? 'null');
        return text.replace(ESCAPE, (escape) => (escape.length === 6 ? '\\ufffd' : escape));
    }

    const listeners = new Map(); // id -> { event, handler }
    let nextListenerId = 1;

    function deliver(event, payloadText) {
        let payload = null;
        try {
            payload = JSON.parse(payloadText);
        } catch {
            return;
        }
        // A snapshot: a handler that adds or removes listeners does not change this delivery.
        for (const { event: name, handler } of [...listeners.values()]) {
            if (name !== event) continue;
            try {
                handler({ event, payload });
            } catch (error) {
                // One failing handler must not keep the event from the others.
                setTimeout(() => {
                    throw error;
                });
            }
        }
    }

    // The endpoint, once the channel is up. Calls made before that wait for it.
    const endpoint = new Promise((resolve) => {
        function connect() {
            const transport = window.qt && window.qt.webChannelTransport;
            if (!transport) {
                setTimeout(connect, 5);
                return;
            }
            new QWebChannel(transport, (channel) => {
                const shell = channel.objects.shell;
                shell.delivered.connect(deliver);
                resolve(shell);
            });
        }
        connect();
    });

    async function invoke(name, args = {}) {
        const argsText = jsonText(args);
        const shell = await endpoint;
        const answerText = await new Promise((resolve) => {
            shell.invoke(wellFormed(String(name)), argsText, resolve);
        });
        const answer = JSON.parse(answerText);
        if (answer.ok) return answer.value;
        throw answer.error;
    }

    async function listen(event, handler) {
        if (typeof handler !== 'function') throw new TypeError('listen() needs a handler function');
        await invoke('event.listen', { event });
        const id = nextListenerId++;
        listeners.set(id, { event, handler });
        return async function unlisten() {
            if (!listeners.has(id)) return;
            await invoke('event.unlisten', { event });
            listeners.delete(id);
        };
    }

    function emit(event, payload) {
        return invoke('event.emit', { event, payload: payload === undefined ? null : payload });
    }

    function startDragging() {
        return invoke('window.start_dragging');
    }

    Object.defineProperty(window, 'shellBridge', {
        value: Object.freeze({ invoke, listen, emit, startDragging }),
        enumerable: false,
        configurable: false,
        writable: false,
    });
})();
