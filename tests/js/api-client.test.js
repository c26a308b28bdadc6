import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { SolvennaApiClient, DEFAULT_API_BASE } from '../../src/api-client.js';

const NOT_CONFIGURED = '合言葉とTikTok IDを設定してね';
const IDENTITY = { apiBase: 'https://svc.test', passcode: 'pass', clientId: 'cid-1', tiktokId: 'streamer' };

// A transport that checks each request the way the page's fetch would (a header value that
// cannot be sent, an address that is not absolute) and answers from a script of responders.
function fakeFetch(...responders) {
    const calls = [];
    const fetchImpl = async (url, init) => {
        new Request(url, init); // throws a TypeError where the real fetch would
        calls.push({ url, init });
        const respond = responders.length > 1 ? responders.shift() : responders[0];
        if (!respond) throw new TypeError('no answer scripted');
        return respond({ url, init });
    };
    return { fetchImpl, calls };
}

const json =
    (status, body, headers = {}) =>
    () =>
        new Response(typeof body === 'string' ? body : JSON.stringify(body), { status, headers });
const notModified = () => () => ({ status: 304, headers: new Headers(), json: () => assert.fail('304 body read') });

function client(fetchImpl, overrides = {}) {
    return new SolvennaApiClient({ ...IDENTITY, fetchImpl, ...overrides });
}

describe('configuration', () => {
    test('the constructor keeps values as given, configure trims and fills the default', () => {
        const cases = [
            { name: 'no options', make: () => new SolvennaApiClient(), base: DEFAULT_API_BASE, configured: false },
            {
                name: 'one trailing slash goes',
                make: () => new SolvennaApiClient({ apiBase: 'https://a.test/' }),
                base: 'https://a.test',
            },
            {
                name: 'two trailing slashes keep one',
                make: () => new SolvennaApiClient({ apiBase: 'https://a.test//' }),
                base: 'https://a.test/',
            },
            {
                name: 'constructor keeps an empty address',
                make: () => new SolvennaApiClient({ ...IDENTITY, apiBase: '' }),
                base: '',
                configured: false,
            },
            {
                name: 'constructor keeps a blank passcode',
                make: () => new SolvennaApiClient({ ...IDENTITY, passcode: '  ' }),
                base: IDENTITY.apiBase,
                configured: true,
            },
            {
                name: 'configure trims a blank passcode to nothing',
                make: () => {
                    const c = new SolvennaApiClient(IDENTITY);
                    c.configure({ passcode: ' \u3000 ' });
                    return c;
                },
                base: IDENTITY.apiBase,
                configured: false,
            },
            ...['', null, false, 0].map((apiBase) => ({
                name: `configure with address ${JSON.stringify(apiBase)} takes the default`,
                make: () => {
                    const c = new SolvennaApiClient(IDENTITY);
                    c.configure({ apiBase });
                    return c;
                },
                base: DEFAULT_API_BASE,
                configured: true,
            })),
        ];
        for (const c of cases) {
            const api = c.make();
            assert.equal(api.apiBase, c.base, c.name);
            if (c.configured !== undefined) assert.equal(api.isConfigured(), c.configured, c.name);
        }
    });

    test('configure reads only present fields, turns null into text and keeps the tag', () => {
        const api = new SolvennaApiClient(IDENTITY);
        api.lastEtag = '"t"';
        api.configure({ passcode: null, clientId: '\u00A0cid-2\n', playSound: true });
        assert.deepEqual(
            [api.apiBase, api.passcode, api.clientId, api.tiktokId, api.lastEtag],
            [IDENTITY.apiBase, 'null', 'cid-2', 'streamer', '"t"'],
        );
        api.configure({ tiktokId: 'x', apiBase: 'https://b.test/' });
        assert.deepEqual([api.apiBase, api.tiktokId], ['https://b.test', 'x']);
    });

    test('DEFAULT_API_BASE is an HTTPS address of scheme and host only', () => {
        const url = new URL(DEFAULT_API_BASE);
        assert.equal(url.protocol, 'https:');
        assert.equal(`${url.protocol}//${url.host}`, DEFAULT_API_BASE);
    });

    test('_headers lists the four headers in order, and extra entries replace or follow them', () => {
        const api = new SolvennaApiClient(IDENTITY);
        const headers = api._headers({ 'X-Passcode': 'other', 'If-None-Match': '"x"' });
        assert.deepEqual(Object.entries(headers), [
            ['Content-Type', 'application/json'],
            ['X-Passcode', 'other'],
            ['X-Client-Id', 'cid-1'],
            ['X-TikTok-Id', 'streamer'],
            ['If-None-Match', '"x"'],
        ]);
        assert.deepEqual(Object.keys(api._headers()), ['Content-Type', 'X-Passcode', 'X-Client-Id', 'X-TikTok-Id']);
    });

    test("the transport is the page's fetch by default and is called as a plain function", async () => {
        assert.equal(new SolvennaApiClient().fetchImpl, globalThis.fetch);
        // Like the page's own fetch, this transport refuses any `this` but none.
        const receivers = [];
        const strictTransport = function (url, init) {
            receivers.push(this);
            if (this !== undefined) throw new TypeError('Illegal invocation');
            return new Response(JSON.stringify({ mode: 'ai' }), { status: 200 });
        };
        const api = client(strictTransport);
        assert.equal((await api.fetchSharedWords()).ok, true);
        assert.equal((await api.addSharedWord({ word: 'abc' })).ok, true);
        assert.deepEqual(await api.checkComment({ comment: 'x' }), { mode: 'ai' });
        assert.deepEqual(receivers, [undefined, undefined, undefined]);
    });

    test('an unconfigured client answers every operation without a request', async () => {
        for (const missing of ['apiBase', 'passcode', 'clientId', 'tiktokId']) {
            const { fetchImpl, calls } = fakeFetch(json(200, {}));
            const api = client(fetchImpl, { [missing]: '' });
            assert.deepEqual(await api.fetchSharedWords({ force: true }), {
                ok: false,
                status: 0,
                error: NOT_CONFIGURED,
            });
            const added = await api.addSharedWord({ word: 'abc' });
            assert.deepEqual(added, { ok: false, status: 0, error: NOT_CONFIGURED });
            assert.ok(!('existing' in added));
            assert.deepEqual(await api.checkComment({ comment: 'x' }), {
                alert: false,
                mode: 'fallback_local',
                fallbackReason: 'not_configured',
            });
            assert.equal(calls.length, 0, missing);
        }
    });
});

describe('dictionary download', () => {
    test('entity tags: stored from 2xx answers, sent back only when unforced, cleared by a registration', async () => {
        const { fetchImpl, calls } = fakeFetch(
            json(200, { words: [{ word: 'a' }], count: 1, version: 'v1' }, { ETag: 'W/"a"' }),
            notModified(),
            json(200, { words: [], count: 0, version: 'v2' }, { etag: '"b"' }),
            json(200, { words: [], count: 0, version: 'v2' }),
            json(201, { item: { word: 'new' } }),
            json(200, { words: [], count: 0, version: 'v3' }, { ETag: '"c"' }),
        );
        const api = client(fetchImpl, { apiBase: 'https://svc.test/' });
        const ifNoneMatch = (i) => calls[i].init.headers['If-None-Match'];

        assert.deepEqual(await api.fetchSharedWords(), {
            ok: true,
            notModified: false,
            words: [{ word: 'a' }],
            count: 1,
            version: 'v1',
        });
        assert.equal(calls[0].url, 'https://svc.test/api/words');
        assert.equal(calls[0].init.method, 'GET');
        assert.equal(calls[0].init.body, undefined);
        assert.equal(calls[0].init.headers['Content-Type'], 'application/json');
        assert.equal(ifNoneMatch(0), undefined);
        assert.equal(api.lastEtag, 'W/"a"');

        assert.deepEqual(await api.fetchSharedWords({ force: false }), { ok: true, notModified: true });
        assert.equal(ifNoneMatch(1), 'W/"a"');
        assert.equal(api.lastEtag, 'W/"a"');

        await api.fetchSharedWords({ force: true });
        assert.equal(ifNoneMatch(2), undefined);
        assert.equal(api.lastEtag, '"b"');

        await api.fetchSharedWords();
        assert.equal(ifNoneMatch(3), '"b"');
        assert.equal(api.lastEtag, '"b"', 'an answer without a tag keeps the old one');

        assert.deepEqual(await api.addSharedWord({ word: 'new' }), { ok: true, item: { word: 'new' } });
        assert.equal(api.lastEtag, '');
        await api.fetchSharedWords();
        assert.equal(ifNoneMatch(5), undefined);
        assert.equal(api.lastEtag, '"c"');
    });

    test('answers become records; fallbacks only for missing or null fields', async () => {
        const cases = [
            { answer: json(500, { error: '' }), want: { ok: false, status: 500, error: 'HTTP 500' } },
            { answer: json(500, '<html>oops</html>'), want: { ok: false, status: 500, error: 'HTTP 500' } },
            {
                answer: json(401, { error: '合言葉が違います' }),
                want: { ok: false, status: 401, error: '合言葉が違います' },
            },
            { answer: json(503, 'null'), want: { ok: false, status: 503, error: 'HTTP 503' } },
            {
                answer: json(200, { words: null }),
                want: { ok: true, notModified: false, words: [], count: 0, version: '' },
            },
            { answer: json(200, {}), want: { ok: true, notModified: false, words: [], count: 0, version: '' } },
            { answer: json(200, 'null'), want: { ok: true, notModified: false, words: [], count: 0, version: '' } },
            { answer: json(200, ''), want: { ok: true, notModified: false, words: [], count: 0, version: '' } },
            {
                answer: json(200, { words: 'odd', count: '', version: 0 }),
                want: { ok: true, notModified: false, words: 'odd', count: '', version: 0 },
            },
        ];
        for (const { answer, want } of cases) {
            const api = client(fakeFetch(answer).fetchImpl);
            api.lastEtag = '"kept"';
            assert.deepEqual(await api.fetchSharedWords(), want);
            assert.equal(api.lastEtag, '"kept"');
        }
    });

    test('a download or registration without any answer fails with the transport error', async () => {
        const refused = new TypeError('fetch failed');
        const api = client(async () => {
            throw refused;
        });
        await assert.rejects(api.fetchSharedWords(), refused);
        await assert.rejects(api.addSharedWord({ word: 'abc' }), refused);
    });

    test('a passcode that cannot go into a header fails downloads and registrations, and checks fall back', async () => {
        const { fetchImpl, calls } = fakeFetch(json(200, {}));
        const api = client(fetchImpl, { passcode: '合言葉' });
        await assert.rejects(api.fetchSharedWords(), TypeError);
        await assert.rejects(api.addSharedWord({ word: 'abc' }), TypeError);
        assert.deepEqual(await api.checkComment({ comment: 'x' }), {
            alert: false,
            mode: 'fallback_local',
            fallbackReason: 'network_error',
        });
        assert.equal(calls.length, 0);
    });
});

describe('word registration', () => {
    test('sends word, category and note in order, filling only missing ones', async () => {
        const cases = [
            { input: { word: 'ばか' }, body: '{"word":"ばか","category":"other","note":""}' },
            { input: { word: ' x ', category: null, note: null }, body: '{"word":" x ","category":null,"note":null}' },
            {
                input: { note: 'n', category: 'sexual', word: 'w' },
                body: '{"word":"w","category":"sexual","note":"n"}',
            },
        ];
        for (const { input, body } of cases) {
            const { fetchImpl, calls } = fakeFetch(json(201, { item: { word: 'w' } }));
            await client(fetchImpl).addSharedWord(input);
            assert.equal(calls[0].url, 'https://svc.test/api/words');
            assert.equal(calls[0].init.method, 'POST');
            assert.equal(calls[0].init.body, body);
        }
    });

    test('a refused registration reports the clash and keeps the tag', async () => {
        const existing = { id: 7, word: 'しね', added_by_tiktok_id: 'mod' };
        const cases = [
            {
                answer: json(409, { error: '登録済み', existing }),
                want: { ok: false, status: 409, error: '登録済み', existing },
            },
            { answer: json(400, { error: 'bad' }), want: { ok: false, status: 400, error: 'bad', existing: null } },
            { answer: json(500, 'nope'), want: { ok: false, status: 500, error: 'HTTP 500', existing: null } },
        ];
        for (const { answer, want } of cases) {
            const api = client(fakeFetch(answer).fetchImpl);
            api.lastEtag = '"t"';
            assert.deepEqual(await api.addSharedWord({ word: 'しね' }), want);
            assert.equal(api.lastEtag, '"t"');
        }
    });

    test('a success answer without a readable body still clears the tag', async () => {
        const api = client(fakeFetch(json(200, 'not json')).fetchImpl);
        api.lastEtag = '"t"';
        assert.deepEqual(await api.addSharedWord({ word: 'abc' }), { ok: true, item: undefined });
        assert.equal(api.lastEtag, '');
    });
});

describe('comment check', () => {
    const payload = { comment: 'こんにちは', nickname: 'ゆう', checkNickname: true };
    const fallback = (reason, error) => ({
        alert: false,
        mode: 'fallback_local',
        fallbackReason: reason,
        ...(error === undefined ? {} : { error }),
    });

    test('answers turn into verdicts', async () => {
        const verdict = { alert: true, target: 'name', category: 'violence', reason: 'r', mode: 'ai', extra: [1] };
        const cases = [
            { answer: json(401, { error: '合言葉が違います' }), want: fallback('auth_error', '合言葉が違います') },
            { answer: json(401, 'denied'), want: fallback('auth_error', '') },
            { answer: json(403, { error: '利用制限中です' }), want: fallback('blocked', '利用制限中です') },
            { answer: json(403, { error: '' }), want: fallback('blocked', '') },
            { answer: json(429, { error: 'slow down' }), want: fallback('http_429', 'slow down') },
            { answer: json(500, 'null'), want: fallback('http_500', '') },
            { answer: json(200, {}), want: {} },
            { answer: json(200, verdict), want: verdict },
            { answer: json(200, 'null'), want: {} },
            { answer: json(200, '42'), want: {} },
            { answer: json(200, '"text"'), want: {} },
            { answer: json(200, '[1,2]'), want: {} },
            { answer: json(200, '{"alert": tru'), want: {} },
            {
                answer: () => {
                    throw new TypeError('fetch failed');
                },
                want: fallback('network_error'),
            },
        ];
        for (const { answer, want } of cases) {
            const { fetchImpl, calls } = fakeFetch(answer);
            assert.deepEqual(await client(fetchImpl).checkComment(payload), want);
            assert.equal(calls[0].url, 'https://svc.test/api/check');
            assert.equal(calls[0].init.method, 'POST');
            assert.ok(calls[0].init.signal instanceof AbortSignal);
        }
    });

    test('sends the payload fields in order and leaves out missing ones', async () => {
        const cases = [
            {
                input: { checkNickname: false, nickname: '', comment: 'c', meta: 1 },
                body: '{"comment":"c","nickname":"","checkNickname":false}',
            },
            { input: { nickname: 'n', checkNickname: true }, body: '{"nickname":"n","checkNickname":true}' },
        ];
        for (const { input, body } of cases) {
            const { fetchImpl, calls } = fakeFetch(json(200, {}));
            await client(fetchImpl).checkComment(input);
            assert.equal(calls[0].init.body, body);
            assert.deepEqual(Object.keys(calls[0].init.headers), [
                'Content-Type',
                'X-Passcode',
                'X-Client-Id',
                'X-TikTok-Id',
            ]);
        }
    });

    // An answer whose status never comes, or whose body never completes, until the signal aborts.
    const stalled =
        (statusAfterMs) =>
        ({ init }) =>
            new Promise((resolve, reject) => {
                const aborted = () => reject(new DOMException('This operation was aborted', 'AbortError'));
                init.signal.addEventListener('abort', aborted);
                if (statusAfterMs === undefined) return;
                setTimeout(() => {
                    init.signal.removeEventListener('abort', aborted);
                    resolve({
                        status: 200,
                        headers: new Headers(),
                        json: () =>
                            new Promise((_, fail) =>
                                init.signal.addEventListener('abort', () =>
                                    fail(new DOMException('aborted', 'AbortError')),
                                ),
                            ),
                    });
                }, statusAfterMs);
            });

    test('a status that does not arrive within 4500 ms gives "timeout" and aborts the request', async (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const { fetchImpl, calls } = fakeFetch(stalled());
        let settled = false;
        const result = client(fetchImpl)
            .checkComment(payload)
            .finally(() => {
                settled = true;
            });
        await Promise.resolve();
        t.mock.timers.tick(4499);
        await new Promise(setImmediate);
        assert.equal(settled, false);
        t.mock.timers.tick(1);
        assert.deepEqual(await result, fallback('timeout'));
        assert.equal(calls[0].init.signal.aborted, true);
    });

    test('a status at 4000 ms with the body still incomplete at 4500 ms gives an empty record', async (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const { fetchImpl } = fakeFetch(stalled(4000));
        const result = client(fetchImpl).checkComment(payload);
        await Promise.resolve();
        t.mock.timers.tick(4000);
        await new Promise(setImmediate);
        t.mock.timers.tick(500);
        assert.deepEqual(await result, {});
    });

    test('timeoutMs replaces the 4500 ms bound', async (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const result = client(fakeFetch(stalled()).fetchImpl).checkComment(payload, { timeoutMs: 50 });
        await Promise.resolve();
        t.mock.timers.tick(50);
        assert.deepEqual(await result, fallback('timeout'));
    });

    test('the timer is cleared in every outcome, so no abort comes later', async (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const answers = [json(200, { mode: 'ai' }), json(500, {}), () => Promise.reject(new TypeError('down'))];
        for (const answer of answers) {
            const { fetchImpl } = fakeFetch(answer);
            let signal;
            await client(async (url, init) => {
                signal = init.signal;
                return fetchImpl(url, init);
            }).checkComment(payload);
            t.mock.timers.tick(10_000);
            assert.equal(signal.aborted, false);
        }
    });

    test('concurrent checks each keep their own timer', async (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const api = client(fakeFetch(stalled(), json(200, { mode: 'ai' })).fetchImpl);
        const slow = api.checkComment(payload);
        const quick = api.checkComment(payload);
        assert.deepEqual(await quick, { mode: 'ai' });
        t.mock.timers.tick(4500);
        assert.deepEqual(await slow, fallback('timeout'));
    });
});
