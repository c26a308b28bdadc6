// Live chat from TikFinity Desktop's Event API: keeps only chat events, reports the connection
// state in the console's words and reconnects 3 s after losing the connection while active.

const DEFAULT_ENDPOINT = 'ws://127.0.0.1:21213/';
const RETRY_DELAY_MS = 3000;

const EDGE_SPACE_RE =
    /^[\u0009-\u000D\u0020\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]+|[\u0009-\u000D\u0020\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]+$/g;

function noop() {}

// An empty text is a present value and ends the search; only missing and null fall through.
function firstPresent(...candidates) {
    for (const value of candidates) {
        if (value !== undefined && value !== null) return value;
    }
    return '';
}

function toTrimmedText(value) {
    let text;
    try {
        text = String(value);
    } catch {
        // An object without a text form (no prototype) carries nothing readable.
        text = '';
    }
    return text.replace(EDGE_SPACE_RE, '');
}

export function parseTikFinityChat(rawMessage) {
    let event = rawMessage;
    if (typeof rawMessage === 'string') {
        try {
            event = JSON.parse(rawMessage);
        } catch {
            return null;
        }
    }
    if (!event || event.event !== 'chat' || !event.data) return null;
    const data = event.data;
    const user = data.user !== null && typeof data.user === 'object' ? data.user : {};

    const comment = toTrimmedText(firstPresent(data.comment, data.text));
    const nickname = toTrimmedText(firstPresent(data.nickname, user.nickname, data.uniqueId, user.uniqueId));
    const uniqueId = toTrimmedText(firstPresent(data.uniqueId, user.uniqueId));
    const userId = toTrimmedText(firstPresent(data.userId, user.userId, uniqueId));
    if (!comment && !nickname) return null;
    return { comment, nickname, uniqueId, userId, at: Date.now() };
}

export class TikFinityClient {
    constructor(options = {}) {
        const opts = options ?? {};
        this.endpoint = opts.endpoint === undefined ? DEFAULT_ENDPOINT : opts.endpoint;
        this.onChat = opts.onChat ?? noop;
        this.onStatus = opts.onStatus ?? noop;
        this.WebSocketImpl = opts.WebSocketImpl ?? globalThis.WebSocket;
        this.socket = null;
        this.retryTimer = null;
        this.active = false;
    }

    start() {
        if (this.active) this.stop();
        this.active = true;
        this._connect();
    }

    stop() {
        this.active = false;
        this._cancelRetry();
        // Forget the socket before closing it so its own close event finds it stale.
        const socket = this.socket;
        this.socket = null;
        if (socket) {
            try {
                socket.close();
            } catch {
                // A socket that cannot even be closed is gone for us all the same.
            }
        }
        this.onStatus('off', '停止中');
    }

    setEndpoint(endpoint) {
        if (!endpoint || endpoint === this.endpoint) return;
        this.endpoint = endpoint;
        if (this.active) {
            this.stop();
            this.start();
        }
    }

    _connect() {
        this._cancelRetry();
        if (!this.active) return;
        this.onStatus('connecting', 'TikFinityへ接続中...');
        let socket;
        try {
            socket = new this.WebSocketImpl(this.endpoint);
        } catch (err) {
            this.onStatus('error', `接続先エラー: ${err?.message ?? err}`);
            this._scheduleRetry();
            return;
        }
        this.socket = socket;
        const isCurrent = () => this.socket === socket;

        socket.addEventListener('open', () => {
            if (!isCurrent()) return;
            this.onStatus('connected', 'TikFinity 接続中');
        });
        socket.addEventListener('message', (event) => {
            if (!isCurrent()) return;
            const data = event?.data ?? '';
            // Frames of bytes never carry chat.
            if (typeof data !== 'string') return;
            const message = parseTikFinityChat(data);
            if (message) this.onChat(message);
        });
        socket.addEventListener('error', () => {
            if (!isCurrent()) return;
            this.onStatus('disconnected', 'TikFinity未接続（起動とEvent APIを確認してね）');
        });
        socket.addEventListener('close', () => {
            if (!isCurrent()) return;
            this.socket = null;
            if (this.active) {
                this.onStatus('disconnected', '接続切れ・3秒後に自動再接続');
                this._scheduleRetry();
            }
        });
    }

    _scheduleRetry() {
        this._cancelRetry();
        if (!this.active) return;
        this.retryTimer = setTimeout(() => {
            this.retryTimer = null;
            this._connect();
        }, RETRY_DELAY_MS);
    }

    _cancelRetry() {
        if (this.retryTimer !== null) {
            clearTimeout(this.retryTimer);
            this.retryTimer = null;
        }
    }
}
