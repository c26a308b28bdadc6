// Text that is not plain Japanese on its way through the real program: emoji in comments, names
// and service reasons, where a snippet cut or a service may leave half of a surrogate pair. No
// message between a page and the shell may be refused or lost for it; a lone half arrives as
// U+FFFD.
import { describe, before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import { prerequisites } from './support/harness.js';
import {
    startProgramSession,
    waitFor,
    connectToFakes,
    indicators,
    overlayCards,
    sleep,
} from './support/program-session.js';

const missing = prerequisites();

describe(
    'emoji and lone surrogates in the real program',
    { skip: missing.length ? `missing: ${missing.join(', ')}` : false },
    () => {
        let s;
        let app;
        let viewer = 0;

        // The history entries that name this display name.
        const historyFor = (nickname) =>
            app.evaluate(
                'main',
                `[...document.querySelectorAll('#history-list .history-item')].map((item) => item.textContent)
                .filter((text) => text.includes(${JSON.stringify(`投稿者: ${nickname} · `)}))`,
            );
        const cardsFor = async (nickname) =>
            (await overlayCards(app)).filter((card) => card.meta.endsWith(`投稿者：${nickname}`));

        // Sends one chat comment and reports what became of it: the cards and history entries that
        // name the viewer, and the console's error banner.
        async function alertFor(comment, nickname) {
            // Each row is judged on its own: an error banner left by an earlier row is put away.
            await app.evaluate('main', `document.getElementById('fatal-banner').hidden = true`);
            viewer += 1;
            s.chat.sendChat({ comment, nickname, uniqueId: `viewer_${viewer}`, userId: `77${viewer}` });
            await waitFor(
                async () =>
                    (await cardsFor(nickname)).length > 0 ||
                    (await historyFor(nickname)).length > 0 ||
                    (await indicators(app)).banner,
                { timeout: 8000, what: `an alert or an error for ${nickname}` },
            ).catch(() => {});
            // A second card or entry for the same comment would show within this time.
            await sleep(500);
            const cards = await cardsFor(nickname);
            return {
                cards: cards.length,
                history: (await historyFor(nickname)).length,
                banner: (await indicators(app)).banner,
                card: cards[0] && { tag: cards[0].tag, meta: cards[0].meta, snippet: cards[0].snippet },
            };
        }

        before(async () => {
            s = await startProgramSession();
            app = s.app;
            await connectToFakes(s, 'demo_streamer');
            await waitFor(async () => (await indicators(app)).words === `${s.service.words.length}件 同期済み`, {
                what: 'the shared words',
            });
        });
        after(async () => {
            await s?.stop();
        });

        // The shared word 死ね is in the dictionary; the service judges the rest.
        const table = [
            {
                what: 'an emoji at the cut of the snippet',
                comment: '死ね😂',
                nickname: 'ゆき',
                card: {
                    tag: '暴力・死ね系 · 0ms辞書',
                    meta: '理由：暴言 · 投稿者：ゆき',
                    snippet: '死ね😂…（読むな）',
                },
            },
            {
                what: 'a knife emoji at the cut after hiragana',
                comment: 'しね🔪',
                nickname: 'はな',
                card: {
                    tag: '暴力・死ね系 · 0ms辞書',
                    meta: '理由：ひらがな表記 · 投稿者：はな',
                    snippet: 'しね🔪…（読むな）',
                },
            },
            {
                what: 'an emoji before the cut and one after it',
                comment: '😂お前死ね🔪',
                nickname: 'そら',
                card: { tag: '暴力・死ね系 · 0ms辞書', meta: '理由：暴言 · 投稿者：そら', snippet: '😂お…（読むな）' },
            },
            {
                what: 'a display name made of one emoji',
                comment: '死ね',
                nickname: '😈',
                card: { tag: '暴力・死ね系 · 0ms辞書', meta: '理由：暴言 · 投稿者：😈', snippet: '死○○' },
            },
            {
                what: 'a short comment that begins with an emoji',
                rules: [{ word: '死', category: 'violence', reason: '死を連想させる表現' }],
                comment: '🔪死',
                nickname: 'つき',
                card: {
                    tag: '暴力・死ね系 · AI検知',
                    meta: '理由：死を連想させる表現 · 投稿者：つき',
                    snippet: '🔪○○',
                },
            },
            {
                what: 'a long comment from a long display name',
                comment: `死ね${'あ'.repeat(100_000)}`,
                nickname: 'な'.repeat(5_000),
                card: {
                    tag: '暴力・死ね系 · 0ms辞書',
                    meta: `理由：暴言 · 投稿者：${'な'.repeat(5_000)}`,
                    snippet: '死ねあ…（読むな）',
                },
            },
            {
                what: 'a service reason holding half an emoji',
                rules: [{ word: '危険', category: 'violence', reason: '危険な表現\ud83d' }],
                comment: 'これは危険です',
                nickname: 'かぜ',
                card: {
                    tag: '暴力・死ね系 · AI検知',
                    meta: '理由：危険な表現\ufffd · 投稿者：かぜ',
                    snippet: 'これは…（読むな）',
                },
            },
        ];
        for (const row of table) {
            test(`${row.what}: one card, one history entry, no error`, async () => {
                if (row.rules) s.service.setRules(row.rules);
                assert.deepEqual(await alertFor(row.comment, row.nickname), {
                    cards: 1,
                    history: 1,
                    banner: null,
                    card: row.card,
                });
            });
        }

        test('a command argument with a lone surrogate is carried, not refused', async () => {
            assert.deepEqual(await app.invoke('main', 'set_tray_tooltip', { text: 'Solvenna \ud83d' }), {
                ok: true,
                value: null,
            });
            // A command name with one reaches the shell with U+FFFD in its place.
            assert.deepEqual(await app.invoke('main', 'foo\ud83d', {}), {
                ok: false,
                error: 'Command foo\ufffd not found',
            });
        });

        // Texts with lone surrogates go into the page as JavaScript escapes (JSON.stringify writes
        // them so), never as raw halves through the DevTools connection.
        test('an event with lone surrogates in its name, keys and nested values reaches the other page with U+FFFD', async () => {
            await app.evaluate(
                'overlay',
                `window.__got = [];
            window.shellBridge.listen('e2e:text\\ufffd', ({ payload }) => { window.__got.push(payload); })`,
            );
            const sent = {
                ['k\udc00']: ['x\ud83d', { deep: '😂\ude02' }],
                pair: '😂🔪',
                literal: '\\ud83d \\\\ud83d',
                escapedThenHalf: '\\\ud83d',
            };
            assert.deepEqual(
                await app.evaluate(
                    'main',
                    `window.shellBridge.emit('e2e:text\\ud83d', ${JSON.stringify(sent)}).then(() => 'sent', String)`,
                ),
                'sent',
            );
            const got = await waitFor(() => app.evaluate('overlay', 'window.__got.length && window.__got'), {
                what: 'the event in the overlay',
            });
            assert.deepEqual(got, [
                {
                    'k\ufffd': ['x\ufffd', { deep: '😂\ufffd' }],
                    pair: '😂🔪',
                    literal: '\\ud83d \\\\ud83d',
                    escapedThenHalf: '\\\ufffd',
                },
            ]);
        });
    },
);
