// Faults and bad input, end to end: a flood of broken chat frames, a chat server that dies and
// comes back, a guard service that misbehaves, and markup where text is expected.
import { describe, before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import { prerequisites } from './support/harness.js';
import { startFakeTikFinity } from '../../tools/fake-tikfinity/index.js';
import {
    startProgramSession,
    waitIn,
    waitFor,
    connectToFakes,
    indicators,
    overlayCards,
    recordShellCalls,
    sentAlertNames,
    sleep,
} from './support/program-session.js';

const missing = prerequisites();
const FRAMES = 100_000;
const VALID_EVERY = 200; // one valid chat message among this many frames

// A deterministic stream of broken frames of every kind the chat client may meet.
function brokenFrame(i) {
    switch (i % 12) {
        case 0:
            return '{"event":"chat","data":{"comment":"死ね"';
        case 1:
            return 'not json at all';
        case 2:
            return JSON.stringify({ event: 'chat', data: 42 });
        case 3:
            return JSON.stringify({ event: 'chat', data: { comment: 123, nickname: ['x'], userId: {} } });
        case 4:
            return JSON.stringify({ event: 'chat', data: null });
        case 5:
            return JSON.stringify({ event: 'chat' });
        case 6:
            return JSON.stringify([1, 2, 3]);
        case 7:
            return 'null';
        case 8:
            return Buffer.from([0xff, 0x00, 0xfe, i & 0xff]);
        case 9:
            return JSON.stringify({ event: 'gift', data: { giftName: 'Rose', nickname: `g${i}` } });
        case 10:
            return JSON.stringify({ event: 'chat', data: { comment: '', nickname: '' } });
        default:
            return i % 1200 === 11 ? `"${'あ'.repeat(300_000)}` : '\u0000\u0001\ud800';
    }
}

describe('faults and bad input', { skip: missing.length ? `missing: ${missing.join(', ')}` : false }, () => {
    let s;
    let app;

    before(async () => {
        s = await startProgramSession();
        app = s.app;
        await connectToFakes(s, 'streamer_f');
        await recordShellCalls(app);
    });
    after(async () => {
        await s?.stop();
    });

    test('100,000 broken frames mixed with valid ones: every valid message is judged, no error banner', async () => {
        const expected = [];
        for (let i = 0; i < FRAMES; i += 1) {
            if (i % VALID_EVERY === 0) {
                const nickname = `flood${i}`;
                expected.push(nickname);
                s.chat.sendChat({ comment: `もう死ねよ ${i}`, nickname, uniqueId: `f${i}`, userId: `u${i}` });
            } else {
                s.chat.send(brokenFrame(i));
            }
            if (i % 2000 === 1999) await sleep(0); // let the socket drain
        }
        await waitFor(async () => (await sentAlertNames(app)).length >= expected.length, {
            timeout: 120000,
            interval: 500,
            what: `${expected.length} alerts`,
        });
        assert.deepEqual((await sentAlertNames(app)).sort(), [...expected].sort());
        const state = await indicators(app);
        assert.equal(state.banner, null);
        assert.equal(state.tf, 'TikFinity 接続中');
        assert.equal(app.exit, null, 'the program still runs');
    });

    test('the chat server killed and restarted: the client reconnects and later messages alert', async () => {
        const port = s.chat.port;
        await s.chat.close();
        await waitIn(app, 'main', `document.getElementById('txt-tf').textContent === '接続切れ・3秒後に自動再接続'`, {
            what: 'the lost connection to show',
        });
        assert.equal((await indicators(app)).tfLevel, 'err');

        s.chat = await startFakeTikFinity({ port });
        // The client tries again 3 s after each loss: one retry period plus a margin.
        await waitIn(app, 'main', `document.getElementById('txt-tf').textContent === 'TikFinity 接続中'`, {
            timeout: 6000,
            what: 'the chat to reconnect',
        });
        s.chat.sendChat({ comment: 'リスカしよ', nickname: 'あとから', uniqueId: 'later', userId: 'later1' });
        await waitIn(
            app,
            'overlay',
            `document.querySelector('.alert-meta')?.textContent.endsWith('投稿者：あとから')`,
            {
                what: 'a card after the reconnection',
            },
        );
    });

    // The demo runs the real pipeline and reports the verdict's mode once the judgement ends.
    async function demo(comment) {
        await app.evaluate(
            'main',
            `(() => {
                document.getElementById('inp-demo-comment').value = ${JSON.stringify(comment)};
                document.getElementById('btn-demo-send').click();
            })()`,
        );
        await waitIn(app, 'main', `document.getElementById('demo-result').textContent === '判定中...'`, {
            timeout: 2000,
        }).catch(() => {});
        return waitIn(
            app,
            'main',
            `(() => { const t = document.getElementById('demo-result').textContent; return t !== '判定中...' && t; })()`,
            { timeout: 8000, what: 'the demo judgement to end' },
        );
    }

    const SERVICE_CASES = [
        {
            name: 'HTTP 500',
            failure: { status: 500 },
            text: '辞書のみ稼働',
            level: 'warn',
            result: /^スルー \(fallback_local \/ \d+ms\)$/,
        },
        {
            name: 'HTTP 401',
            failure: { status: 401 },
            text: '合言葉エラー',
            level: 'warn',
            result: /^スルー \(fallback_local \/ \d+ms\)$/,
        },
        {
            name: 'HTTP 403',
            failure: { status: 403 },
            text: '利用制限中',
            level: 'warn',
            result: /^スルー \(fallback_local \/ \d+ms\)$/,
        },
        {
            name: 'garbage with status 200',
            failure: { status: 200, body: '<html>oops' },
            text: 'AI＋辞書 稼働中',
            level: 'ok',
            result: /^スルー \(.* \/ \d+ms\)$/,
        },
        {
            name: 'garbage with status 502',
            failure: { status: 502, body: '\u0000\u00ff{' },
            text: '辞書のみ稼働',
            level: 'warn',
            result: /^スルー \(fallback_local \/ \d+ms\)$/,
        },
        {
            name: 'a hang',
            delay: { hang: true },
            text: '辞書のみ稼働',
            level: 'warn',
            result: /^スルー \(fallback_local \/ \d+ms\)$/,
        },
        {
            name: 'a body that stops halfway',
            delay: { beforeBodyMs: 60000 },
            text: 'AI＋辞書 稼働中',
            level: 'ok',
            result: /^スルー \(.* \/ \d+ms\)$/,
        },
    ];

    for (const c of SERVICE_CASES) {
        test(`the guard service answering with ${c.name}: "${c.text}", and the judgement ends`, async () => {
            s.service.reset();
            // Start from the other level (a plain answer, or a 500), so the change is the case's own.
            if (c.level === 'ok') s.service.setFailure('check', { status: 500 });
            await demo(`前置き ${c.name}`);
            s.service.reset();
            if (c.failure) s.service.setFailure('check', c.failure);
            if (c.delay) s.service.setDelay('check', c.delay);
            try {
                const line = await demo(`確認 ${c.name}`);
                assert.match(line, c.result);
                const state = await indicators(app);
                assert.deepEqual([state.ai, state.aiLevel, state.banner], [c.text, c.level, null]);
            } finally {
                s.service.reset();
            }
        });
    }

    test('markup in names, comments and service reasons shows as text on both pages', async () => {
        const nickname = '<img src=x onerror="window.__owned=1">&amp;';
        s.chat.sendChat({
            comment: '<b>死ね</b><script>window.__owned=2</script>',
            nickname,
            uniqueId: 'mk',
            userId: 'mk1',
        });
        await waitIn(
            app,
            'overlay',
            `document.querySelector('.alert-meta')?.textContent.endsWith(${JSON.stringify(`投稿者：${nickname}`)})`,
            {
                what: 'the card with markup in its name',
            },
        );

        const reason = '<i>危ない</i> & "引用"';
        s.service.setRules([{ word: '演説', category: 'political', reason }]);
        s.chat.sendChat({ comment: '今日の演説すごかった', nickname: 'ふつう', uniqueId: 'fu', userId: 'fu1' });
        await waitIn(
            app,
            'overlay',
            `document.querySelector('.alert-meta')?.textContent === ${JSON.stringify(`理由：${reason} · 投稿者：ふつう`)}`,
            {
                what: 'the card with markup in its reason',
            },
        );
        const [byService, byName] = await overlayCards(app);
        assert.match(byName.snippet, /^<b>…（読むな）$/);
        for (const card of [byService, byName]) assert.doesNotMatch(card.html, /<(img|script|i|b)[\s>]/);

        const history = await app.evaluate('main', `document.getElementById('history-list').textContent`);
        assert.ok(history.includes(nickname) && history.includes(reason), history);
        assert.equal(
            await app.evaluate(
                'main',
                `document.querySelector('#history-list img, #history-list script, #history-list i') === null`,
            ),
            true,
        );
        assert.equal(await app.evaluate('overlay', `window.__owned ?? null`), null);
        assert.equal(await app.evaluate('main', `window.__owned ?? null`), null);
    });
});
