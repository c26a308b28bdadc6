// The real client with Node's fetch against the fake guard service over loopback.
import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { SolvennaApiClient } from '../../src/api-client.js';
import { startFakeGuardService } from '../../tools/fake-guard-service/index.js';

const WORDS = [
    {
        id: 1,
        word: '死ね',
        normalized: '死ね',
        category: 'violence',
        note: '',
        added_by_tiktok_id: '',
        created_at: '2024-01-01',
    },
    { id: 2, word: 'リスカ', category: 'self_harm', added_by_tiktok_id: 'mod' },
];
const RULES = [
    { word: '死ね', category: 'violence', reason: '暴力' },
    { word: 'リスカ', category: 'self_harm', reason: '自傷' },
    { word: '爆弾', category: 'other', reason: '判定不可', mode: 'ai_refusal' },
];

describe('SolvennaApiClient against the fake guard service', () => {
    let svc;
    const client = (overrides = {}) =>
        new SolvennaApiClient({
            apiBase: `${svc.url}/`,
            passcode: svc.passcode,
            clientId: 'cid-1',
            tiktokId: 'streamer',
            ...overrides,
        });

    before(async () => {
        svc = await startFakeGuardService({
            port: 0,
            words: WORDS,
            rules: RULES,
            blockedTikTokIds: ['banned'],
            passcode: 'secret',
        });
    });
    after(() => svc.close());
    beforeEach(() => {
        svc.reset();
        svc.setWords(WORDS);
    });

    test('dictionary cycle: full download, 304, registration, full download again', async () => {
        const api = client();
        const first = await api.fetchSharedWords();
        assert.equal(first.ok, true);
        assert.deepEqual(
            first.words.map((w) => [w.word, w.normalized]),
            [
                ['死ね', '死ね'],
                ['リスカ', 'りすか'],
            ],
        );
        assert.equal(first.count, 2);
        const firstTag = api.lastEtag;
        assert.equal(firstTag, svc.etag);

        assert.deepEqual(await api.fetchSharedWords(), { ok: true, notModified: true });

        const added = await api.addSharedWord({ word: 'ころす', note: 'メモ' });
        assert.equal(added.ok, true);
        assert.deepEqual(
            [added.item.word, added.item.category, added.item.note, added.item.added_by_tiktok_id],
            ['ころす', 'other', 'メモ', 'streamer'],
        );
        assert.equal(api.lastEtag, '');

        const clash = await api.addSharedWord({ word: 'ﾘｽｶ', category: 'self_harm' });
        assert.equal(clash.ok, false);
        assert.equal(clash.existing.word, 'リスカ');

        const again = await api.fetchSharedWords();
        assert.equal(again.words.length, 3);
        assert.equal(api.lastEtag, svc.etag);

        assert.deepEqual(
            svc.requests.map((r) => [r.method, r.ifNoneMatch, r.status]),
            [
                ['GET', null, 200],
                ['GET', firstTag, 304],
                ['POST', null, 201],
                ['POST', null, 409],
                ['GET', null, 200],
            ],
        );
        assert.ok(svc.requests.every((r) => r.passcodeAccepted && r.clientId === 'cid-1' && r.tiktokId === 'streamer'));
        assert.ok(svc.requests.every((r) => r.path.startsWith('/api/')));
    });

    test('a weak tag goes back unchanged and still matches', async () => {
        const weak = await startFakeGuardService({ port: 0, words: WORDS, weakEtag: true, passcode: 'p' });
        try {
            const api = new SolvennaApiClient({ apiBase: weak.url, passcode: 'p', clientId: 'c', tiktokId: 't' });
            await api.fetchSharedWords();
            assert.match(api.lastEtag, /^W\/"/);
            assert.deepEqual(await api.fetchSharedWords(), { ok: true, notModified: true });
            assert.equal(weak.requests[1].ifNoneMatch, api.lastEtag);
        } finally {
            await weak.close();
        }
    });

    test('checks get the service verdict for comment, name or both', async () => {
        const api = client();
        const cases = [
            {
                payload: { comment: 'お前 死ね', nickname: '', checkNickname: false },
                want: { alert: true, target: 'comment', mode: 'ai' },
            },
            {
                payload: { comment: '', nickname: 'リスカ', checkNickname: true },
                want: { alert: true, target: 'name', mode: 'ai' },
            },
            {
                payload: { comment: 'しね死ね', nickname: 'リスカ', checkNickname: true },
                want: { alert: true, target: 'both', category: 'violence' },
            },
            {
                payload: { comment: 'こんにちは', nickname: 'リスカ', checkNickname: false },
                want: { alert: false, target: 'none', mode: 'ai' },
            },
            {
                payload: { comment: '爆弾の話', nickname: '', checkNickname: false },
                want: { alert: true, mode: 'ai_refusal' },
            },
        ];
        for (const { payload, want } of cases) {
            const verdict = await api.checkComment(payload);
            for (const [key, value] of Object.entries(want))
                assert.equal(verdict[key], value, `${payload.comment}/${key}`);
            assert.ok('reason' in verdict && 'category' in verdict);
        }
        const log = JSON.stringify(svc.requests);
        assert.ok(!log.includes('お前') && !log.includes('爆弾'), 'the service keeps no comment text');
    });

    test('refused identities', async () => {
        const cases = [
            { overrides: { passcode: 'wrong' }, status: 401, reason: 'auth_error' },
            { overrides: { tiktokId: 'banned' }, status: 403, reason: 'blocked' },
        ];
        for (const { overrides, status, reason } of cases) {
            const api = client(overrides);
            const words = await api.fetchSharedWords();
            assert.equal(words.ok, false);
            assert.equal(words.status, status);
            assert.ok(words.error.length > 0);
            const verdict = await api.checkComment({ comment: 'x', nickname: '', checkNickname: false });
            assert.equal(verdict.fallbackReason, reason);
            assert.equal(verdict.error, words.error);
        }
    });

    test('failing, odd and slow answers', async () => {
        const api = client();
        const payload = { comment: 'x', nickname: '', checkNickname: false };
        const cases = [
            {
                failure: { status: 500, body: '<html>down</html>' },
                want: { alert: false, mode: 'fallback_local', fallbackReason: 'http_500', error: '' },
            },
            {
                failure: { status: 429, body: { error: '使いすぎ' } },
                want: { alert: false, mode: 'fallback_local', fallbackReason: 'http_429', error: '使いすぎ' },
            },
            { failure: { status: 200, body: 'null' }, want: {} },
            { failure: { status: 200, body: '[]' }, want: {} },
            { delay: { hang: true }, want: { alert: false, mode: 'fallback_local', fallbackReason: 'timeout' } },
            {
                delay: { beforeStatusMs: 3000 },
                want: { alert: false, mode: 'fallback_local', fallbackReason: 'timeout' },
            },
            { delay: { beforeBodyMs: 3000 }, want: {} },
        ];
        for (const { failure = null, delay = null, want } of cases) {
            svc.setFailure('check', failure);
            svc.setDelay('check', delay);
            // A short limit only where the answer is late on purpose: a loaded machine may take
            // longer than that for a prompt answer, and the delays stay well beyond it.
            const options = delay ? { timeoutMs: 1000 } : {};
            assert.deepEqual(await api.checkComment(payload, options), want, JSON.stringify(failure ?? delay));
        }
        svc.reset();
        svc.setFailure('words', { status: 500, body: 'not json' });
        assert.deepEqual(await api.fetchSharedWords(), { ok: false, status: 500, error: 'HTTP 500' });
    });

    test('no service at the address: checks fall back, downloads and registrations fail', async () => {
        const port = await new Promise((resolve) => {
            const probe = net.createServer().listen(0, '127.0.0.1', () => {
                const { port: free } = probe.address();
                probe.close(() => resolve(free));
            });
        });
        const api = client({ apiBase: `http://127.0.0.1:${port}` });
        assert.deepEqual(await api.checkComment({ comment: 'x' }), {
            alert: false,
            mode: 'fallback_local',
            fallbackReason: 'network_error',
        });
        await assert.rejects(api.fetchSharedWords(), TypeError);
        await assert.rejects(api.addSharedWord({ word: 'abc' }), TypeError);
    });
});
