// The whole program on a fresh profile: first start, the settings form, and the road of one chat
// comment for each kind of comment, from the fake chat server to a card on the overlay.
import { describe, before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import { prerequisites } from './support/harness.js';
import {
    startProgramSession,
    waitIn,
    waitFor,
    saveSettings,
    indicators,
    recordShellCalls,
    sentTooltips,
    overlayCards,
} from './support/program-session.js';

const missing = prerequisites();
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const NOT_CONNECTED = [
    '未接続',
    'TikFinityへ接続中...',
    '接続切れ・3秒後に自動再接続',
    'TikFinity未接続（起動とEvent APIを確認してね）',
];

describe(
    'a first start and the road of one comment',
    { skip: missing.length ? `missing: ${missing.join(', ')}` : false },
    () => {
        let s;
        let app;
        const checks = () => s.service.requests.filter((r) => r.method === 'POST' && r.path === '/api/check').length;

        // Sends a chat event and waits for the overlay's newest card to name this viewer.
        async function sendAndAwaitCard(data) {
            s.chat.sendChat(data);
            await waitIn(
                app,
                'overlay',
                `document.querySelector('#alert-stack .alert-card .alert-meta')?.textContent.endsWith(${JSON.stringify(`投稿者：${data.nickname}`)})`,
                { what: `a card for ${data.nickname}` },
            );
            return (await overlayCards(app))[0];
        }

        before(async () => {
            s = await startProgramSession();
            app = s.app;
        });
        after(async () => {
            await s?.stop();
        });

        test('the first start shows the main window with its indicators and stores a new installation id', async () => {
            const main = await waitFor(async () => ((await app.window('main'))?.mapped ? app.window('main') : null), {
                what: 'the main window to map',
            });
            assert.equal(main.title, 'Solvenna');
            assert.equal((await app.window('overlay')).mapped, false, 'the overlay stays hidden');

            // Nothing is configured: the first sync says so; the chat client tries the default address.
            await waitIn(app, 'main', `document.getElementById('txt-ai').textContent === '合言葉を入力'`);
            const state = await indicators(app);
            assert.deepEqual(
                [state.ai, state.aiLevel, state.words, state.wordsLevel, state.banner],
                ['合言葉を入力', 'warn', '未設定', 'warn', null],
            );
            assert.ok(NOT_CONNECTED.includes(state.tf), `chat indicator: ${state.tf}`);

            const stored = JSON.parse(await app.evaluate('main', `localStorage.getItem('solvenna_settings_v1')`));
            assert.match(stored.clientId, UUID_V4);
            assert.equal(
                await app.evaluate('main', `document.getElementById('txt-client-id').textContent`),
                stored.clientId,
            );
            assert.deepEqual(Object.keys(stored), [
                'clientId',
                'passcode',
                'tiktokId',
                'apiBase',
                'tikfinityUrl',
                'contentProtected',
                'playSound',
            ]);
            assert.equal(stored.tikfinityUrl, 'ws://127.0.0.1:21213/');
        });

        test('saving the form synchronises the dictionary, connects the chat and sets the tooltip', async () => {
            await recordShellCalls(app);
            await saveSettings(app, {
                passcode: 'ostrel',
                tiktokId: ' @Demo_Streamer ',
                apiBase: `${s.service.url}/`,
                tfUrl: s.chat.url,
            });
            await waitIn(app, 'main', `document.getElementById('txt-tf').textContent === 'TikFinity 接続中'`, {
                what: 'the chat to connect',
            });
            const state = await indicators(app);
            assert.deepEqual(
                [state.tf, state.tfLevel, state.ai, state.aiLevel, state.words, state.wordsLevel],
                ['TikFinity 接続中', 'ok', 'AI＋辞書 稼働中', 'ok', `${s.service.words.length}件 同期済み`, 'ok'],
            );
            assert.equal(await app.evaluate('main', `document.getElementById('inp-tiktok-id').value`), 'demo_streamer');

            const stored = JSON.parse(await app.evaluate('main', `localStorage.getItem('solvenna_settings_v1')`));
            assert.deepEqual(
                [stored.passcode, stored.tiktokId, stored.apiBase, stored.tikfinityUrl],
                ['ostrel', 'demo_streamer', s.service.url, s.chat.url],
            );
            const sync = s.service.requests.find(
                (r) => r.method === 'GET' && r.path === '/api/words' && r.passcodeAccepted,
            );
            assert.equal(sync.tiktokId, 'demo_streamer');
            assert.equal(sync.clientId, stored.clientId);
            assert.equal(sync.origin, 'solvenna://localhost');

            const tooltip = `Solvenna (TikFinity接続中 / 共有${s.service.words.length}件)`;
            await waitFor(async () => (await sentTooltips(app)).includes(tooltip), { what: 'the connected tooltip' });
        });

        test('a shared NG word alerts from the dictionary on a shown, click-through overlay', async () => {
            const before = checks();
            const card = await sendAndAwaitCard({
                comment: 'お前なんか死ねよ',
                nickname: 'あらし',
                uniqueId: 'arashi_x',
                userId: '9001',
            });
            assert.deepEqual(card, {
                title: '読まないで！',
                tag: '暴力・死ね系 · 0ms辞書',
                nameWarn: null,
                meta: '理由：暴言 · 投稿者：あらし',
                snippet: 'お前な…（読むな）',
                html: card.html,
            });
            assert.equal(checks(), before, 'a dictionary hit asks the service nothing');
            const overlay = await waitFor(
                async () => ((await app.window('overlay'))?.mapped ? app.window('overlay') : null),
                {
                    what: 'the overlay to map',
                },
            );

            // Click-through: a click on the card reaches nothing in the page. The same click once the
            // window takes the mouse is counted, and X delivers clicks in order, so exactly one count
            // proves the first went through.
            await app.evaluate(
                'overlay',
                `window.__presses = 0; document.addEventListener('mousedown', () => { window.__presses += 1; }, true); true`,
            );
            const cx = String(overlay.clientX + 100);
            const cy = String(overlay.clientY + 40);
            await app.desktop.x('xdotool', 'mousemove', cx, cy, 'click', '1');
            assert.deepEqual(await app.invoke('main', 'set_overlay_interactive', { interactive: true }), {
                ok: true,
                value: null,
            });
            await app.desktop.x('xdotool', 'mousemove', cx, cy, 'click', '1');
            await waitIn(app, 'overlay', 'window.__presses >= 1', { what: 'the second click' });
            assert.equal(await app.evaluate('overlay', 'window.__presses'), 1);
            assert.deepEqual(await app.invoke('main', 'set_overlay_interactive', { interactive: false }), {
                ok: true,
                value: null,
            });
        });

        test('a dangerous display name warns about the name too', async () => {
            const card = await sendAndAwaitCard({
                comment: 'よろしくお願いします',
                nickname: 'しね太郎',
                uniqueId: 'shine_taro',
                userId: '9002',
            });
            assert.equal(card.nameWarn, '投稿者名も読まないで！');
            assert.equal(card.tag, '暴力・死ね系 · 0ms辞書');
            assert.equal(card.snippet, 'よろし…（読むな）');
        });

        test('a comment that only the service can judge alerts as an AI finding', async () => {
            const before = checks();
            const card = await sendAndAwaitCard({
                comment: '次の選挙どう思う？',
                nickname: 'たろう',
                uniqueId: 'taro_v',
                userId: '9003',
            });
            assert.equal(card.tag, '政治規制 · AI検知');
            assert.equal(card.meta, '理由：政治の話題は規制対象になりやすい · 投稿者：たろう');
            assert.equal(checks(), before + 1);
            assert.equal((await indicators(app)).ai, 'AI＋辞書 稼働中');
        });

        test('a greeting from a viewer already judged raises nothing and asks the service nothing', async () => {
            const viewer = { nickname: 'みかん', uniqueId: 'mikan_01', userId: '9004' };
            // The first message has the unknown name judged.
            const first = checks();
            s.chat.sendChat({ ...viewer, comment: '来たよ〜' });
            await waitFor(() => checks() === first + 1 && s.service.requests.at(-1).status === 200, {
                what: 'the name check',
            });

            const before = checks();
            const cardsBefore = (await overlayCards(app)).length;
            s.chat.sendChat({ ...viewer, comment: 'こんばんは！' });
            // A dictionary hit right behind it: once its card is up, the greeting has been judged.
            await sendAndAwaitCard({
                comment: 'リスカしたい',
                nickname: 'ななし',
                uniqueId: 'nanashi_0',
                userId: '9005',
            });
            assert.equal(checks(), before, 'no check for the greeting');
            const names = (await overlayCards(app)).map((c) => c.meta);
            assert.ok(!names.some((m) => m.endsWith('投稿者：みかん')), 'no card for the greeting');
            assert.ok(cardsBefore >= 1);
        });

        test('a service slower than 4.5 s leaves the dictionary alone on guard, and dictionary hits still alert', async () => {
            s.service.setDelay('check', { beforeStatusMs: 8000 });
            try {
                s.chat.sendChat({
                    comment: '今日のニュース見た？',
                    nickname: 'ゆうき',
                    uniqueId: 'yuki_n',
                    userId: '9006',
                });
                await waitIn(app, 'main', `document.getElementById('txt-ai').textContent === '辞書のみ稼働'`, {
                    timeout: 9000,
                    what: 'the guard mode to fall back',
                });
                assert.equal((await indicators(app)).aiLevel, 'warn');
                const card = await sendAndAwaitCard({
                    comment: '大麻ほしい',
                    nickname: 'けむり',
                    uniqueId: 'kemuri',
                    userId: '9007',
                });
                assert.equal(card.tag, '違法薬物・差別 · 0ms辞書');
            } finally {
                s.service.setDelay('check', null);
            }
        });

        test('the overlay hides itself once its last card has gone', async () => {
            await waitFor(async () => (await app.window('overlay'))?.mapped === false, {
                timeout: 15000,
                what: 'the overlay to hide',
            });
            assert.deepEqual(await overlayCards(app), []);
            assert.equal((await indicators(app)).banner, null);
        });
    },
);
