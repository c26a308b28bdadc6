// Client of the guard service: shared dictionary download and registration, and the AI check
// of one comment. Every HTTP answer becomes a plain record; the check turns every failure
// into a "fallback_local" verdict so the console keeps running on the local dictionary.

export const DEFAULT_API_BASE = 'https://guard.solvenna.app';

const NOT_CONFIGURED_MESSAGE = '合言葉とTikTok IDを設定してね';
const CHECK_TIMEOUT_MS = 4500;

// The white space set of the whole program; written out rather than left to String#trim so
// the two can never drift apart.
const EDGE_SPACE_RE =
    /^[\u0009-\u000D\u0020\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]+|[\u0009-\u000D\u0020\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF]+$/g;

function trimSpace(text) {
    return text.replace(EDGE_SPACE_RE, '');
}

function withoutTrailingSlash(value) {
    return typeof value === 'string' && value.endsWith('/') ? value.slice(0, -1) : value;
}

function isSuccess(status) {
    return status >= 200 && status <= 299;
}

// A body that cannot be read or parsed counts as an empty record.
async function readBody(response) {
    try {
        return await response.json();
    } catch {
        return {};
    }
}

// Fields are read from a record; a JSON null, number or text answer has none.
function asRecord(value) {
    return value !== null && typeof value === 'object' ? value : {};
}

function headerOf(response, name) {
    try {
        return response.headers.get(name);
    } catch {
        return null;
    }
}

// The transport is called as a plain function: the page's own fetch refuses to run with the
// client as its `this`.
function send(client, url, init) {
    const fetchImpl = client.fetchImpl;
    return fetchImpl(url, init);
}

function fallbackVerdict(reason, error) {
    const verdict = { alert: false, mode: 'fallback_local', fallbackReason: reason };
    if (error !== undefined) verdict.error = error;
    return verdict;
}

function reasonForStatus(status) {
    if (status === 401) return 'auth_error';
    if (status === 403) return 'blocked';
    return `http_${status}`;
}

export class SolvennaApiClient {
    constructor(options = {}) {
        const opts = options ?? {};
        this.apiBase = withoutTrailingSlash(opts.apiBase === undefined ? DEFAULT_API_BASE : opts.apiBase);
        this.passcode = opts.passcode === undefined ? '' : opts.passcode;
        this.clientId = opts.clientId === undefined ? '' : opts.clientId;
        this.tiktokId = opts.tiktokId === undefined ? '' : opts.tiktokId;
        this.fetchImpl = opts.fetchImpl === undefined ? globalThis.fetch : opts.fetchImpl;
        this.lastEtag = '';
    }

    configure(settings) {
        const s = settings ?? {};
        if (s.apiBase !== undefined) {
            this.apiBase = withoutTrailingSlash(String(s.apiBase || DEFAULT_API_BASE));
        }
        if (s.passcode !== undefined) this.passcode = trimSpace(String(s.passcode));
        if (s.clientId !== undefined) this.clientId = trimSpace(String(s.clientId));
        if (s.tiktokId !== undefined) this.tiktokId = trimSpace(String(s.tiktokId));
    }

    isConfigured() {
        return Boolean(this.apiBase && this.passcode && this.clientId && this.tiktokId);
    }

    _headers(extra = {}) {
        const headers = {
            'Content-Type': 'application/json',
            'X-Passcode': this.passcode,
            'X-Client-Id': this.clientId,
            'X-TikTok-Id': this.tiktokId,
        };
        for (const [name, value] of Object.entries(extra ?? {})) headers[name] = value;
        return headers;
    }

    async fetchSharedWords(options = {}) {
        if (!this.isConfigured()) return { ok: false, status: 0, error: NOT_CONFIGURED_MESSAGE };
        const force = Boolean(options?.force);
        const extra = !force && this.lastEtag ? { 'If-None-Match': this.lastEtag } : {};
        const response = await send(this, `${this.apiBase}/api/words`, {
            method: 'GET',
            headers: this._headers(extra),
        });
        if (response.status === 304) return { ok: true, notModified: true };
        const body = asRecord(await readBody(response));
        if (!isSuccess(response.status)) {
            return { ok: false, status: response.status, error: body.error ? body.error : `HTTP ${response.status}` };
        }
        const etag = headerOf(response, 'ETag');
        if (etag) this.lastEtag = etag;
        return {
            ok: true,
            notModified: false,
            words: body.words ?? [],
            count: body.count ?? 0,
            version: body.version ?? '',
        };
    }

    async addSharedWord(fields) {
        if (!this.isConfigured()) return { ok: false, status: 0, error: NOT_CONFIGURED_MESSAGE };
        const input = fields ?? {};
        const payload = {
            word: input.word,
            category: input.category === undefined ? 'other' : input.category,
            note: input.note === undefined ? '' : input.note,
        };
        const response = await send(this, `${this.apiBase}/api/words`, {
            method: 'POST',
            headers: this._headers(),
            body: JSON.stringify(payload),
        });
        const body = asRecord(await readBody(response));
        if (!isSuccess(response.status)) {
            return {
                ok: false,
                status: response.status,
                error: body.error ? body.error : `HTTP ${response.status}`,
                existing: body.existing ?? null,
            };
        }
        this.lastEtag = '';
        return { ok: true, item: body.item };
    }

    async checkComment(payload, options = {}) {
        if (!this.isConfigured()) return fallbackVerdict('not_configured');
        const timeoutMs = options?.timeoutMs ?? CHECK_TIMEOUT_MS;
        const controller = new AbortController();
        // Started before the request: the bound covers connecting as well as waiting.
        const timer = setTimeout(() => controller.abort(), timeoutMs);
        try {
            let response;
            try {
                const p = payload ?? {};
                response = await send(this, `${this.apiBase}/api/check`, {
                    method: 'POST',
                    headers: this._headers(),
                    body: JSON.stringify({ comment: p.comment, nickname: p.nickname, checkNickname: p.checkNickname }),
                    signal: controller.signal,
                });
            } catch (err) {
                return fallbackVerdict(err?.name === 'AbortError' ? 'timeout' : 'network_error');
            }
            if (response === null || typeof response !== 'object') return fallbackVerdict('network_error');
            const body = await readBody(response);
            if (!isSuccess(response.status)) {
                const error = asRecord(body).error;
                return fallbackVerdict(reasonForStatus(response.status), error ? error : '');
            }
            // Only a JSON object is a verdict; the console reads fields such as `mode` from it.
            return body !== null && typeof body === 'object' && !Array.isArray(body) ? body : {};
        } finally {
            clearTimeout(timer);
        }
    }
}
