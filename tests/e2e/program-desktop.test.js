// The program as a desktop citizen: tray, closing hides, capture protection of both windows,
// placing the overlay in edit mode, and what survives a restart (one profile for the group).
import { describe, before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import { prerequisites } from './support/harness.js';
import {
    startProgramSession,
    waitIn,
    waitFor,
    saveSettings,
    indicators,
    overlayCards,
    chooseTrayItem,
} from './support/program-session.js';

const missing = prerequisites();
const CAPTURE = '_SOLVENNA_CAPTURE_EXCLUDED';

describe(
    'tray, windows and what survives a restart',
    { skip: missing.length ? `missing: ${missing.join(', ')}` : false },
    () => {
        let s;
        const app = () => s.app;
        const mapped = async (label) => (await app().window(label))?.mapped === true;
        const waitMapped = (label, state, what) =>
            waitFor(async () => (await mapped(label)) === state, { timeout: 10000, what });
        const capture = async (label) => {
            const value = (await app().windowProps(label))?.[CAPTURE];
            return value === undefined ? null : Number(value);
        };
        const stored = async (key) =>
            JSON.parse(await app().evaluate('main', `localStorage.getItem(${JSON.stringify(key)})`));
        const click = (id) => app().evaluate('main', `document.getElementById(${JSON.stringify(id)}).click()`);

        before(async () => {
            s = await startProgramSession();
            await waitMapped('main', true, 'the main window');
            await saveSettings(app(), {
                passcode: 'ostrel',
                tiktokId: 'streamer_a',
                apiBase: s.service.url,
                tfUrl: s.chat.url,
            });
            await waitIn(app(), 'main', `document.getElementById('txt-tf').textContent === 'TikFinity 接続中'`);
        });
        after(async () => {
            await s?.stop();
        });

        test('closing the main window hides it, monitoring goes on, and a left click on the tray brings it back', async () => {
            const main = await app().window('main');
            await app().desktop.x('xdotool', 'windowactivate', '--sync', main.id, 'key', '--clearmodifiers', 'alt+F4');
            await waitMapped('main', false, 'the main window to hide');

            s.chat.sendChat({ comment: '殺すぞ', nickname: 'らんぼう', uniqueId: 'ranbo', userId: '8001' });
            await waitIn(
                app(),
                'overlay',
                `document.querySelector('.alert-meta')?.textContent.endsWith('投稿者：らんぼう')`,
                {
                    what: 'a card while the main window is hidden',
                },
            );

            await app().clickTray(1);
            await waitMapped('main', true, 'the main window after a tray click');
            assert.equal((await app().window('main')).id, main.id, 'the same window, not a new one');
        });

        test('the tray menu raises the test card', async () => {
            await chooseTrayItem(app(), 'test');
            await waitIn(
                app(),
                'overlay',
                `document.querySelector('.alert-tag')?.textContent === '政治規制 · テスト'`,
                {
                    what: 'the test card',
                },
            );
            const [card] = await overlayCards(app());
            assert.deepEqual(
                [card.nameWarn, card.meta, card.snippet],
                [
                    '投稿者名も読まないで！',
                    '理由：テスト通知（透過チェック） · 投稿者：テスト視聴者',
                    'テスト…（読むな）',
                ],
            );
            assert.equal(await mapped('overlay'), true);
        });

        test('the capture-protection switch sets both windows at once and each later show re-applies it', async () => {
            assert.deepEqual(
                [await capture('main'), await capture('overlay')],
                [1, 1],
                'protected from the first start',
            );

            await click('chk-content-protect');
            await waitFor(async () => (await capture('main')) === 0 && (await capture('overlay')) === 0, {
                what: 'both windows to become capturable',
            });
            assert.equal((await stored('solvenna_settings_v1')).contentProtected, false);

            // Disturb the recorded state; the next show of each window puts the stored value back.
            await app().desktop.x(
                'xprop',
                '-id',
                (await app().window('overlay')).id,
                '-f',
                CAPTURE,
                '32c',
                '-set',
                CAPTURE,
                '1',
            );
            await app().desktop.x(
                'xprop',
                '-id',
                (await app().window('main')).id,
                '-f',
                CAPTURE,
                '32c',
                '-set',
                CAPTURE,
                '1',
            );
            await click('btn-test-alert');
            await chooseTrayItem(app(), 'open');
            await waitFor(async () => (await capture('overlay')) === 0 && (await capture('main')) === 0, {
                what: 'the shows to re-apply "not excluded"',
            });

            await click('chk-content-protect');
            await waitFor(async () => (await capture('main')) === 1 && (await capture('overlay')) === 1, {
                what: 'both windows to be excluded again',
            });
            assert.equal((await stored('solvenna_settings_v1')).contentProtected, true);
        });

        test('in edit mode the overlay takes the mouse and is dragged; switching off stores its place', async () => {
            await waitFor(async () => (await overlayCards(app())).length === 0, {
                timeout: 15000,
                what: 'the cards to go',
            });
            await waitMapped('overlay', false, 'the overlay to hide');

            await click('chk-edit-pos');
            await waitMapped('overlay', true, 'the overlay in edit mode');
            await waitIn(app(), 'overlay', `document.getElementById('overlay-root').classList.contains('edit-mode')`);
            const start = await app().window('overlay');

            const x = app().desktop.x;
            await x('xdotool', 'mousemove', String(start.clientX + 60), String(start.clientY + 20), 'mousedown', '1');
            for (let step = 1; step <= 10; step += 1) {
                await x(
                    'xdotool',
                    'mousemove',
                    String(start.clientX + 60 + step * 25),
                    String(start.clientY + 20 + step * 18),
                );
            }
            await x('xdotool', 'mouseup', '1');
            const moved = await waitFor(
                async () => {
                    const w = await app().window('overlay');
                    return w.x !== start.x && w.y !== start.y ? w : null;
                },
                { what: 'the overlay to move' },
            );

            await click('chk-edit-pos');
            await waitMapped('overlay', false, 'the overlay to hide after edit mode');
            const position = await app().evaluate('overlay', `localStorage.getItem('solvenna_overlay_pos_v1')`);
            assert.equal(position, JSON.stringify({ x: moved.x, y: moved.y }));
            s.movedTo = { x: moved.x, y: moved.y };
        });

        test('settings, personal words and the overlay place survive a restart', async () => {
            await app().evaluate(
                'main',
                `(() => {
                document.getElementById('inp-personal-word').value = 'ほんみょう';
                document.getElementById('btn-add-personal').click();
            })()`,
            );
            const before = await stored('solvenna_settings_v1');
            assert.deepEqual(await stored('solvenna_personal_words_v1'), ['ほんみょう']);

            await s.restart();
            await waitMapped('main', true, 'the main window after the restart');
            assert.deepEqual(await stored('solvenna_settings_v1'), before);
            assert.deepEqual(
                await app().evaluate(
                    'main',
                    `['inp-passcode', 'inp-tiktok-id', 'inp-api-base', 'inp-tf-url'].map((id) => document.getElementById(id).value)`,
                ),
                ['ostrel', 'streamer_a', s.service.url, s.chat.url],
            );
            assert.equal(await app().evaluate('main', `document.getElementById('chk-edit-pos').checked`), false);
            assert.match(
                await app().evaluate('main', `document.getElementById('personal-word-list').textContent`),
                /ほんみょう/,
            );

            await waitIn(app(), 'main', `document.getElementById('txt-tf').textContent === 'TikFinity 接続中'`);
            s.chat.sendChat({
                comment: 'ほんみょう知ってるよ',
                nickname: 'すとーかー',
                uniqueId: 'st',
                userId: '8002',
            });
            await waitIn(app(), 'overlay', `document.querySelector('.alert-tag')?.textContent === '個人NG · 0ms辞書'`, {
                what: 'a personal-word card',
            });
            const overlay = await app().window('overlay');
            assert.deepEqual({ x: overlay.x, y: overlay.y }, s.movedTo, 'the overlay comes back where it was put');
        });

        test('damaged stored settings are replaced by the defaults with a new installation id', async () => {
            const old = await stored('solvenna_settings_v1');
            await app().evaluate('main', `localStorage.setItem('solvenna_settings_v1', '{"clientId": "abc", broken')`);
            await s.restart();
            await waitMapped('main', true, 'the main window after the restart');
            const fresh = await stored('solvenna_settings_v1');
            assert.notEqual(fresh.clientId, old.clientId);
            assert.match(fresh.clientId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
            assert.deepEqual(
                { ...fresh, clientId: null },
                {
                    clientId: null,
                    passcode: '',
                    tiktokId: '',
                    apiBase: fresh.apiBase,
                    tikfinityUrl: 'ws://127.0.0.1:21213/',
                    contentProtected: true,
                    playSound: false,
                },
            );
            assert.notEqual(fresh.apiBase, s.service.url);
            assert.equal((await indicators(app())).banner, null);
            assert.deepEqual(await stored('solvenna_personal_words_v1'), ['ほんみょう'], 'the personal words are kept');
        });

        test('"Solvenna を終了" in the tray ends the program with exit code 0', async () => {
            await chooseTrayItem(app(), 'quit');
            assert.deepEqual(await app().waitForExit(10000), { code: 0, signal: null });
        });
    },
);
