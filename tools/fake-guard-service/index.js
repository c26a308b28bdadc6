#!/usr/bin/env node
// Fake guard service: the shared NG-word dictionary and the comment check, on loopback, for
// page tests, end-to-end tests and manual runs. It keeps no comment text: the check reads the
// body, answers and forgets it, and the request log holds no body of a check.
//
// Command line:
//   node tools/fake-guard-service [--port N] [--words FILE] [--rules FILE] [--passcode TEXT]
//                                 [--block TIKTOK_ID]... [--delay MS] [--fail STATUS]
//     --port N        port on 127.0.0.1 (default 8787; 0 picks a free one)
//     --words FILE    JSON word list: an array of SharedWord, or {"words": [...]}
//                     (default: tools/fake-guard-service/sample-words.json)
//     --rules FILE    JSON rule table: an array of rules, or {"rules": [...]}
//                     (default: tools/fake-guard-service/sample-rules.json)
//     --passcode TEXT the accepted community passcode (default "ostrel")
//     --block ID      a TikTok ID that gets 403 (may be repeated)
//     --delay MS      hold every API answer's status back this long
//     --fail STATUS   answer every API request with this status
//   Prints "fake guard service on http://127.0.0.1:PORT" once listening.
//
// Wire behaviour:
//   GET  /api/words   {words, count, version}, "ETag" (a quoted version tag, W/ prefixed when
//                     weakEtag is set); 304 when "If-None-Match" holds the current tag.
//   POST /api/words   {word, category, note} -> 201 {item}; 400 {error} for a missing word or
//                     an unknown category; 409 {error, existing} when the normalised word is
//                     already in the list.
//   POST /api/check   {comment, nickname, checkNickname} -> 200 {alert, target, category,
//                     reason, mode}. A rule {word, category, reason, mode?} hits when its
//                     normalised word occurs in the normalised comment, or in the normalised
//                     name when checkNickname is true; target is "comment", "name", "both" or
//                     "none"; mode is the rule's (default "ai"), "ai" when nothing hits.
//   Every /api request: "X-Passcode" must equal the passcode and "X-Client-Id" and
//   "X-TikTok-Id" must be non-empty (else 401 {error}); a blocked TikTok ID gets 403 {error}.
//   CORS: origin solvenna://localhost and any http://127.0.0.1:* or http://localhost:* origin
//   (plus allowedOrigins) are allowed, preflights answered, "ETag" exposed.
//
// Module:
//   import { startFakeGuardService } from '../../tools/fake-guard-service/index.js';
//   const svc = await startFakeGuardService({ port: 0, words, wordsFile, rules, rulesFile,
//       passcode, blockedTikTokIds, weakEtag, allowedOrigins });
//   svc.url             'http://127.0.0.1:PORT' (no trailing "/": a ready apiBase)
//   svc.port
//   svc.passcode        the accepted passcode
//   svc.requests        log of API requests, oldest first: {method, path, origin, clientId,
//                       tiktokId, passcodeAccepted, ifNoneMatch, status}; no bodies, no passcode
//   svc.words           the current word list (SharedWord records)
//   svc.etag            the current entity tag
//   svc.setWords(list)  replace the list (new tag)
//   svc.setRules(list)  replace the rule table
//   svc.setFailure(route, {status, body} | null)
//                       route "words" (GET), "addWord" (POST words), "check" or "*";
//                       body: an object is sent as JSON, a text as is (e.g. "null", "<html>"),
//                       missing gives {error: "fake failure STATUS"}. The status may be 2xx.
//   svc.setDelay(route, {beforeStatusMs, beforeBodyMs, hang} | null)
//                       beforeStatusMs: wait before the status line; beforeBodyMs: send the
//                       status, headers and half the body, then the rest after this wait;
//                       hang: never answer (until close()).
//   svc.reset()         clear failures, delays and the request log
//   svc.close()         stop listening and drop every connection
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const DEFAULT_PORT = 8787;
export const DEFAULT_PASSCODE = 'ostrel';
const HOST = '127.0.0.1';
const HERE = path.dirname(fileURLToPath(import.meta.url));
export const SAMPLE_WORDS_FILE = path.join(HERE, 'sample-words.json');
export const SAMPLE_RULES_FILE = path.join(HERE, 'sample-rules.json');

const MAX_BODY_BYTES = 64 * 1024;
const CATEGORIES = new Set(['self_harm', 'violence', 'political', 'sexual', 'illegal_hate', 'other']);
const APP_ORIGIN = 'solvenna://localhost';
const LOOPBACK_ORIGIN_RE = /^http:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/;
const ALLOWED_REQUEST_HEADERS = 'Content-Type, X-Passcode, X-Client-Id, X-TikTok-Id, If-None-Match';

// The service normalises words the way the program does: NFKC, lower case, katakana to
// hiragana, then every noise character removed.
const SPACE = '\\u0009-\\u000D\\u0020\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF';
const NOISE_RE = new RegExp(
    `[${SPACE}\\u200B\\u200C\\u200D!"'()*,\\-./:;<>?\\[\\\\\\]_\`|~` +
        '\\u00D7\\u25CB\\u25CF\\u2605\\u2606\\u2661\\u2665\\u3001\\u3002\\u3007\\u300C\\u300D\\u300E\\u300F' +
        '\\u3010\\u3011\\u301C\\u30FB\\uFF01\\uFF08\\uFF09\\uFF1A\\uFF1B\\uFF1C\\uFF1E\\uFF1F]',
    'gu',
);
const EDGE_SPACE_RE = new RegExp(`^[${SPACE}]+|[${SPACE}]+$`, 'g');

export function normalizeWord(raw) {
    if (typeof raw !== 'string') return '';
    return raw
        .normalize('NFKC')
        .toLowerCase()
        .replace(/[\u30A1-\u30F6]/g, (ch) => String.fromCharCode(ch.charCodeAt(0) - 0x60))
        .replace(NOISE_RE, '');
}

function readJsonList(file, key) {
    const value = JSON.parse(fs.readFileSync(file, 'utf8'));
    const list = Array.isArray(value) ? value : value?.[key];
    if (!Array.isArray(list)) throw new Error(`${file}: expected an array or {"${key}": [...]}`);
    return list;
}

function toSharedWord(entry, index) {
    const word = typeof entry?.word === 'string' ? entry.word : '';
    return {
        id: entry?.id ?? index + 1,
        word,
        normalized: typeof entry?.normalized === 'string' && entry.normalized ? entry.normalized : normalizeWord(word),
        category: typeof entry?.category === 'string' && entry.category ? entry.category : 'other',
        note: typeof entry?.note === 'string' ? entry.note : '',
        added_by_tiktok_id: typeof entry?.added_by_tiktok_id === 'string' ? entry.added_by_tiktok_id : '',
        created_at: entry?.created_at ?? '2024-01-01T00:00:00.000Z',
    };
}

function toRule(entry) {
    return {
        normalized: normalizeWord(typeof entry?.word === 'string' ? entry.word : ''),
        category: typeof entry?.category === 'string' && entry.category ? entry.category : 'other',
        reason: typeof entry?.reason === 'string' ? entry.reason : '',
        mode: typeof entry?.mode === 'string' && entry.mode ? entry.mode : 'ai',
    };
}

function routeOf(method, pathname) {
    if (pathname === '/api/words' && method === 'GET') return 'words';
    if (pathname === '/api/words' && method === 'POST') return 'addWord';
    if (pathname === '/api/check' && method === 'POST') return 'check';
    return null;
}

function etagMatches(header, etag) {
    if (!header) return false;
    const bare = (tag) => tag.trim().replace(/^W\//, '');
    return header.split(',').some((tag) => tag.trim() === '*' || bare(tag) === bare(etag));
}

// Reads the whole body; an oversized one is drained and refused, so the answer still arrives.
function readBody(req) {
    return new Promise((resolve, reject) => {
        const chunks = [];
        let size = 0;
        req.on('data', (chunk) => {
            size += chunk.length;
            if (size <= MAX_BODY_BYTES) chunks.push(chunk);
        });
        req.on('end', () => {
            if (size > MAX_BODY_BYTES) reject(Object.assign(new Error('body too large'), { status: 413 }));
            else resolve(Buffer.concat(chunks).toString('utf8'));
        });
        req.on('error', reject);
    });
}

function parseJsonBody(text) {
    try {
        const value = JSON.parse(text);
        return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
    } catch {
        return null;
    }
}

// Unreferenced, so a delayed answer never keeps a closed service's process alive.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

export async function startFakeGuardService(options = {}) {
    const {
        port = DEFAULT_PORT,
        passcode = DEFAULT_PASSCODE,
        blockedTikTokIds = [],
        weakEtag = false,
        allowedOrigins = [],
    } = options;
    let words = (options.words ?? (options.wordsFile ? readJsonList(options.wordsFile, 'words') : [])).map(
        toSharedWord,
    );
    let rules = (options.rules ?? (options.rulesFile ? readJsonList(options.rulesFile, 'rules') : []))
        .map(toRule)
        .filter((rule) => rule.normalized !== '');
    const blocked = new Set(blockedTikTokIds);
    const extraOrigins = new Set(allowedOrigins);
    let version = 1;
    let nextId = words.reduce((max, w) => (typeof w.id === 'number' && w.id > max ? w.id : max), 0) + 1;
    const failures = new Map();
    const delays = new Map();
    const requests = [];
    const hanging = new Set();

    const etag = () => `${weakEtag ? 'W/' : ''}"v${version}"`;
    const pick = (map, route) => map.get(route) ?? map.get('*') ?? null;
    const originAllowed = (origin) =>
        typeof origin === 'string' &&
        (origin === APP_ORIGIN || LOOPBACK_ORIGIN_RE.test(origin) || extraOrigins.has(origin));

    function corsHeaders(req) {
        const origin = req.headers.origin;
        if (!originAllowed(origin)) return { Vary: 'Origin' };
        return { 'Access-Control-Allow-Origin': origin, 'Access-Control-Expose-Headers': 'ETag', Vary: 'Origin' };
    }

    async function answer(req, res, route, status, body, headers = {}) {
        const delay = pick(delays, route);
        if (delay?.hang) {
            hanging.add(res);
            res.on('close', () => hanging.delete(res));
            return;
        }
        if (delay?.beforeStatusMs) await sleep(delay.beforeStatusMs);
        const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
        const all = { ...corsHeaders(req), ...headers };
        if (text !== '') all['Content-Type'] = 'application/json; charset=utf-8';
        if (delay?.beforeBodyMs && text !== '') {
            res.writeHead(status, all);
            const half = Math.floor(text.length / 2);
            res.write(text.slice(0, half));
            await sleep(delay.beforeBodyMs);
            if (!res.destroyed) res.end(text.slice(half));
            return;
        }
        res.writeHead(status, all).end(text);
    }

    function verdictFor(payload) {
        const comment = normalizeWord(typeof payload.comment === 'string' ? payload.comment : '');
        const name =
            payload.checkNickname === true
                ? normalizeWord(typeof payload.nickname === 'string' ? payload.nickname : '')
                : '';
        const commentHit = comment ? rules.find((rule) => comment.includes(rule.normalized)) : undefined;
        const nameHit = name ? rules.find((rule) => name.includes(rule.normalized)) : undefined;
        const hit = commentHit ?? nameHit;
        if (!hit) return { alert: false, target: 'none', category: 'other', reason: '', mode: 'ai' };
        const target = commentHit && nameHit ? 'both' : commentHit ? 'comment' : 'name';
        return { alert: true, target, category: hit.category, reason: hit.reason, mode: hit.mode };
    }

    async function handleApi(req, res, route) {
        const entry = {
            method: req.method,
            path: new URL(req.url, 'http://x').pathname,
            origin: req.headers.origin ?? null,
            clientId: req.headers['x-client-id'] ?? null,
            tiktokId: req.headers['x-tiktok-id'] ?? null,
            passcodeAccepted: req.headers['x-passcode'] === passcode,
            ifNoneMatch: req.headers['if-none-match'] ?? null,
            status: null,
        };
        requests.push(entry);
        const send = (status, body, headers) => {
            entry.status = status;
            return answer(req, res, route, status, body, headers);
        };

        let bodyText = '';
        try {
            if (req.method === 'POST') bodyText = await readBody(req);
        } catch (err) {
            return send(err.status ?? 400, { error: 'リクエストを読めませんでした' });
        }

        const failure = pick(failures, route);
        if (failure) {
            return send(
                failure.status,
                failure.body === undefined ? { error: `fake failure ${failure.status}` } : failure.body,
            );
        }
        if (!entry.passcodeAccepted) return send(401, { error: '合言葉が違います' });
        if (!entry.clientId || !entry.tiktokId) return send(401, { error: '識別情報が足りません' });
        if (blocked.has(entry.tiktokId)) return send(403, { error: '利用制限中です' });

        if (route === 'words') {
            if (etagMatches(req.headers['if-none-match'], etag())) return send(304, undefined, { ETag: etag() });
            return send(200, { words, count: words.length, version: `v${version}` }, { ETag: etag() });
        }

        const payload = parseJsonBody(bodyText);
        if (!payload) return send(400, { error: 'JSONのオブジェクトを送ってね' });

        if (route === 'check') return send(200, verdictFor(payload));

        const word = typeof payload.word === 'string' ? payload.word.replace(EDGE_SPACE_RE, '') : '';
        const normalized = normalizeWord(word);
        if (normalized.length < 2) return send(400, { error: '2文字以上の単語を入れてね' });
        const category = payload.category ?? 'other';
        if (!CATEGORIES.has(category)) return send(400, { error: 'カテゴリが正しくありません' });
        const existing = words.find((w) => w.normalized === normalized);
        if (existing) return send(409, { error: 'その単語はもう登録されています', existing });
        const item = {
            id: nextId++,
            word,
            normalized,
            category,
            note: typeof payload.note === 'string' ? payload.note : '',
            added_by_tiktok_id: entry.tiktokId,
            created_at: new Date().toISOString(),
        };
        words = [...words, item];
        version += 1;
        return send(201, { item });
    }

    const server = http.createServer((req, res) => {
        const pathname = new URL(req.url, 'http://x').pathname;
        if (req.method === 'OPTIONS') {
            const headers = corsHeaders(req);
            if (headers['Access-Control-Allow-Origin']) {
                headers['Access-Control-Allow-Methods'] = 'GET, POST, OPTIONS';
                headers['Access-Control-Allow-Headers'] = ALLOWED_REQUEST_HEADERS;
                headers['Access-Control-Max-Age'] = '600';
                if (req.headers['access-control-request-private-network'] === 'true') {
                    headers['Access-Control-Allow-Private-Network'] = 'true';
                }
            }
            res.writeHead(204, headers).end();
            return;
        }
        const route = routeOf(req.method, pathname);
        if (route) {
            handleApi(req, res, route).catch(() => {
                if (!res.headersSent) res.writeHead(500).end();
                else res.destroy();
            });
            return;
        }
        const known = pathname === '/api/words' || pathname === '/api/check';
        res.writeHead(known ? 405 : 404, { ...corsHeaders(req), 'Content-Type': 'application/json; charset=utf-8' });
        res.end(JSON.stringify({ error: known ? 'method not allowed' : 'not found' }));
    });

    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, HOST, () => {
            server.off('error', reject);
            resolve();
        });
    });
    const boundPort = server.address().port;

    return {
        url: `http://${HOST}:${boundPort}`,
        port: boundPort,
        passcode,
        requests,
        get words() {
            return words;
        },
        get etag() {
            return etag();
        },
        setWords(list) {
            words = list.map(toSharedWord);
            version += 1;
        },
        setRules(list) {
            rules = list.map(toRule).filter((rule) => rule.normalized !== '');
        },
        setFailure(route, failure) {
            if (failure) failures.set(route, failure);
            else failures.delete(route);
        },
        setDelay(route, delay) {
            if (delay) delays.set(route, delay);
            else delays.delete(route);
        },
        reset() {
            failures.clear();
            delays.clear();
            requests.length = 0;
        },
        close() {
            for (const res of hanging) res.destroy();
            return new Promise((resolve) => {
                server.close(() => resolve());
                server.closeAllConnections();
            });
        },
    };
}

function parseArgs(argv) {
    const options = {
        port: DEFAULT_PORT,
        wordsFile: SAMPLE_WORDS_FILE,
        rulesFile: SAMPLE_RULES_FILE,
        passcode: DEFAULT_PASSCODE,
        blockedTikTokIds: [],
        delay: 0,
        fail: null,
        help: false,
    };
    for (let i = 0; i < argv.length; i += 1) {
        const arg = argv[i];
        const value = () => {
            if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
            i += 1;
            return argv[i];
        };
        if (arg === '--help' || arg === '-h') options.help = true;
        else if (arg === '--port') options.port = Number(value());
        else if (arg === '--words') options.wordsFile = value();
        else if (arg === '--rules') options.rulesFile = value();
        else if (arg === '--passcode') options.passcode = value();
        else if (arg === '--block') options.blockedTikTokIds.push(value());
        else if (arg === '--delay') options.delay = Number(value());
        else if (arg === '--fail') options.fail = Number(value());
        else throw new Error(`unknown option ${arg}`);
    }
    if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
        throw new Error('--port must be a whole number from 0 to 65535');
    }
    if (!(options.delay >= 0)) throw new Error('--delay must be a number of milliseconds');
    if (options.fail !== null && !(Number.isInteger(options.fail) && options.fail >= 200 && options.fail <= 599)) {
        throw new Error('--fail must be an HTTP status from 200 to 599');
    }
    if (options.passcode === '') throw new Error('--passcode must not be empty');
    return options;
}

const USAGE = `usage: node tools/fake-guard-service [--port N] [--words FILE] [--rules FILE]
         [--passcode TEXT] [--block TIKTOK_ID]... [--delay MS] [--fail STATUS]
Fake guard service on http://127.0.0.1:PORT (default port ${DEFAULT_PORT}; 0 = free port):
GET/POST /api/words and POST /api/check, CORS for solvenna://localhost and loopback pages.
  --words FILE     word list (default tools/fake-guard-service/sample-words.json)
  --rules FILE     check rules (default tools/fake-guard-service/sample-rules.json)
  --passcode TEXT  accepted passcode (default "${DEFAULT_PASSCODE}")
  --block ID       TikTok ID answered with 403 (repeatable)
  --delay MS       hold every API answer back this long
  --fail STATUS    answer every API request with STATUS
`;

async function main(argv) {
    let options;
    try {
        options = parseArgs(argv);
    } catch (err) {
        process.stderr.write(`${err.message}\n${USAGE}`);
        return 2;
    }
    if (options.help) {
        process.stdout.write(USAGE);
        return 0;
    }
    const svc = await startFakeGuardService(options);
    if (options.delay) svc.setDelay('*', { beforeStatusMs: options.delay });
    if (options.fail !== null) svc.setFailure('*', { status: options.fail });
    process.stdout.write(`fake guard service on ${svc.url}\n`);
    const shutdown = () => svc.close().then(() => process.exit(0));
    process.on('SIGINT', shutdown);
    process.on('SIGTERM', shutdown);
    return null;
}

if (process.argv[1] && [fileURLToPath(import.meta.url), HERE].includes(path.resolve(process.argv[1]))) {
    main(process.argv.slice(2)).then(
        (code) => {
            if (code !== null) process.exit(code);
        },
        (err) => {
            process.stderr.write(`${err.message}\n`);
            process.exit(1);
        },
    );
}
