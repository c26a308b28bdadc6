// The two test doubles: their wire contract, and their command lines.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';
import { startFakeGuardService, normalizeWord } from '../../tools/fake-guard-service/index.js';
import { normalizeText } from '../../src/normalize.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const SAMPLE_CHAT = fileURLToPath(new URL('../../tools/fake-tikfinity/sample-chat.jsonl', import.meta.url));

describe('fake guard service', () => {
    let svc;
    const identity = { 'X-Passcode': 'pw', 'X-Client-Id': 'c', 'X-TikTok-Id': 't' };
    const call = (path, init = {}) =>
        fetch(`${svc.url}${path}`, { ...init, headers: { ...identity, ...init.headers } });

    before(async () => {
        svc = await startFakeGuardService({ port: 0, passcode: 'pw', words: [{ word: 'しね', category: 'violence' }] });
    });
    after(() => svc.close());

    test('answers CORS preflights and requests only for its own and loopback origins', async () => {
        const cases = [
            { origin: 'solvenna://localhost', allowed: true },
            { origin: 'http://127.0.0.1:41234', allowed: true },
            { origin: 'http://localhost:8080', allowed: true },
            { origin: 'https://evil.example', allowed: false },
            { origin: 'http://127.0.0.1.evil.example', allowed: false },
        ];
        for (const { origin, allowed } of cases) {
            const preflight = await fetch(`${svc.url}/api/words`, {
                method: 'OPTIONS',
                headers: {
                    Origin: origin,
                    'Access-Control-Request-Method': 'POST',
                    'Access-Control-Request-Headers': 'content-type,x-passcode',
                },
            });
            assert.equal(preflight.status, 204);
            assert.equal(preflight.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
            if (allowed) {
                for (const name of ['X-Passcode', 'X-Client-Id', 'X-TikTok-Id', 'If-None-Match', 'Content-Type']) {
                    assert.ok(preflight.headers.get('access-control-allow-headers').includes(name));
                }
            }
            for (const passcode of ['pw', 'wrong']) {
                const answer = await call('/api/words', { headers: { Origin: origin, 'X-Passcode': passcode } });
                assert.equal(answer.status, passcode === 'pw' ? 200 : 401);
                assert.equal(answer.headers.get('access-control-allow-origin'), allowed ? origin : null);
                assert.equal(answer.headers.get('access-control-expose-headers'), allowed ? 'ETag' : null);
            }
        }
    });

    test('registration refuses bad input and duplicates in any spelling', async () => {
        const post = (body) =>
            call('/api/words', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body });
        const cases = [
            { body: 'not json', status: 400 },
            { body: '[]', status: 400 },
            { body: JSON.stringify({ category: 'other' }), status: 400 },
            { body: JSON.stringify({ word: 'x' }), status: 400 },
            { body: JSON.stringify({ word: 'ばかもの', category: 'personal' }), status: 400 },
            { body: JSON.stringify({ word: 'ｼﾈ' }), status: 409, existing: 'しね' },
            { body: JSON.stringify({ word: ' シ・ネ ' }), status: 409, existing: 'しね' },
            { body: 'x'.repeat(70_000), status: 413 },
        ];
        for (const { body, status, existing } of cases) {
            const answer = await post(body);
            assert.equal(answer.status, status, body.slice(0, 40));
            const json = await answer.json();
            assert.equal(typeof json.error, 'string');
            if (existing) assert.equal(json.existing.word, existing);
        }
        assert.equal(svc.words.length, 1);
    });

    test('normalises words the way the program does', () => {
        const samples = [
            'ｼﾈ',
            'Ａｂｃ！',
            'ﾊﾟﾁ',
            'ラーメン',
            '「死\u200Bね」！？',
            'a#b@c',
            '㈱ヿ…～ｰ',
            'İstanbul ♪\uFE0F',
            ' \u3000× ★ ',
            42,
            null,
        ];
        for (const raw of samples) assert.equal(normalizeWord(raw), normalizeText(raw), String(raw));
    });

    test('the rule table can come from a file, and checks keep no comment text', async () => {
        const file = fileURLToPath(new URL('../../tools/fake-guard-service/sample-rules.json', import.meta.url));
        const ruled = await startFakeGuardService({ port: 0, rulesFile: file, passcode: 'pw' });
        try {
            const answer = await fetch(`${ruled.url}/api/check`, {
                method: 'POST',
                headers: { ...identity, 'Content-Type': 'application/json' },
                body: JSON.stringify({ comment: '秘密のコメント 死ね', nickname: '', checkNickname: false }),
            });
            assert.deepEqual(Object.keys(await answer.json()), ['alert', 'target', 'category', 'reason', 'mode']);
            assert.ok(!JSON.stringify(ruled.requests).includes('秘密'));
        } finally {
            await ruled.close();
        }
    });
});

describe('fake TikFinity', () => {
    test('refuses and drops connections on demand', async () => {
        const { startFakeTikFinity } = await import('../../tools/fake-tikfinity/index.js');
        const server = await startFakeTikFinity({ port: 0 });
        try {
            server.refuse();
            const refused = new WebSocket(server.url);
            const error = await new Promise((resolve) => refused.on('error', resolve));
            assert.match(error.message, /503/);

            server.refuse(false);
            const ws = new WebSocket(server.url);
            await new Promise((resolve) => ws.on('open', resolve));
            ws.send('hello');
            const closed = new Promise((resolve) => ws.on('close', resolve));
            while (server.received.length === 0) await new Promise((resolve) => setImmediate(resolve));
            server.drop();
            await closed;
            assert.equal(server.clients, 0);
            assert.deepEqual(server.received, ['hello']);
        } finally {
            await server.close();
        }
    });
});

// Runs a double's command line and resolves with the address it prints.
function runCli(script, args) {
    const child = spawn(process.execPath, [script, ...args], { cwd: ROOT, stdio: ['ignore', 'pipe', 'pipe'] });
    const address = new Promise((resolve, reject) => {
        let out = '';
        child.stdout.on('data', (chunk) => {
            out += chunk;
            const match = out.match(/on ((?:ws|http):\/\/127\.0\.0\.1:\d+\/?)/);
            if (match) resolve(match[1]);
        });
        child.on('exit', (code) => reject(new Error(`exited with ${code}`)));
    });
    return { child, address };
}

function runToEnd(script, args) {
    return new Promise((resolve) => {
        const child = spawn(process.execPath, [script, ...args], { cwd: ROOT });
        let out = '';
        let err = '';
        child.stdout.on('data', (c) => (out += c));
        child.stderr.on('data', (c) => (err += c));
        child.on('exit', (code) => resolve({ code, out, err }));
    });
}

describe('command lines', () => {
    test('--help prints the usage; a bad option is refused', async () => {
        const runs = ['tools/fake-tikfinity', 'tools/fake-guard-service'].flatMap((script) =>
            [['--help'], ['--bogus'], ['--port', 'x'], ['--port']].map(async (args) => ({
                script,
                args,
                ...(await runToEnd(script, args)),
            })),
        );
        for (const { script, args, code, out, err } of await Promise.all(runs)) {
            if (args[0] === '--help') {
                assert.equal(code, 0);
                assert.match(out, /^usage: node /);
            } else {
                assert.equal(code, 2, `${script} ${args}`);
                assert.match(err, /usage:/);
            }
        }
    });

    test('fake TikFinity plays a file to a connected client, line by line', async () => {
        const { child, address } = runCli('tools/fake-tikfinity', [
            '--port',
            '0',
            '--file',
            SAMPLE_CHAT,
            '--rate',
            '200',
        ]);
        try {
            const ws = new WebSocket(await address);
            const lines = fs
                .readFileSync(SAMPLE_CHAT, 'utf8')
                .split('\n')
                .filter((l) => l.trim());
            const frames = await new Promise((resolve) => {
                const got = [];
                ws.on('message', (data) => {
                    got.push(data.toString());
                    if (got.length === lines.length) resolve(got);
                });
            });
            assert.deepEqual(frames, lines);
            ws.close();
        } finally {
            child.kill();
        }
    });

    test('fake guard service serves the sample word list with the default passcode', async () => {
        const { child, address } = runCli('tools/fake-guard-service', ['--port', '0']);
        try {
            const url = await address;
            const answer = await fetch(`${url}/api/words`, {
                headers: { 'X-Passcode': 'ostrel', 'X-Client-Id': 'c', 'X-TikTok-Id': 't' },
            });
            assert.equal(answer.status, 200);
            const body = await answer.json();
            assert.ok(body.words.length > 0);
            assert.equal(body.count, body.words.length);
            assert.ok(answer.headers.get('etag'));
        } finally {
            child.kill();
        }
    });
});
