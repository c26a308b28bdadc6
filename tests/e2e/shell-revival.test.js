// A page whose renderer dies is loaded again: the console starts as at start-up from its stored
// settings, the overlay comes back at its stored place, and the guard warns again.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { prerequisites } from './support/harness.js';
import {
    startProgramSession,
    connectToFakes,
    waitIn,
    waitFor,
    killRenderers,
    overlayCards,
} from './support/program-session.js';

const missing = prerequisites();
const skip = missing.length ? `missing: ${missing.join(', ')}` : false;

const STORED_PLACE = { x: 300, y: 200 };
const CONNECTED = `document.getElementById('txt-tf').textContent === 'TikFinity 接続中'`;

describe('a page whose renderer dies', { skip }, () => {
    let s;
    let app;
    before(async () => {
        s = await startProgramSession();
        app = s.app;
        await connectToFakes(s, 'streamer_r');
        // The place a streamer stored by dragging the overlay in edit mode.
        await app.evaluate(
            'overlay',
            `localStorage.setItem('solvenna_overlay_pos_v1', ${JSON.stringify(JSON.stringify(STORED_PLACE))})`,
        );
    });
    after(async () => {
        await s?.stop();
    });

    it('comes back with a working bridge each time its renderer is killed', async () => {
        // Twice: a page made afresh must be watched as well as the first one.
        for (const round of [1, 2]) {
            const moved = await app.invoke('overlay', 'set_overlay_position', { x: 40, y: 40 });
            assert.equal(moved.ok, true, moved.error);
            const syncs = () => s.service.requests.filter((r) => r.method === 'GET' && r.path === '/api/words').length;
            const syncsBefore = syncs();
            const chatConnection = s.chat.nextConnection();

            const killed = killRenderers(app);
            assert.ok(killed.length >= 1, `round ${round}: renderers to kill`);

            await app.waitForPages();
            await chatConnection;
            await waitIn(app, 'main', CONNECTED, { what: `round ${round}: the chat to connect again` });
            await waitFor(() => syncs() > syncsBefore, { what: `round ${round}: the dictionary to synchronise` });
            const nickname = `よみがえり${round}`;
            s.chat.sendChat({ comment: 'もう死ねよ', nickname, uniqueId: `revived${round}`, userId: `rv${round}` });
            await waitIn(
                app,
                'overlay',
                `[...document.querySelectorAll('.alert-meta')].some((m) => m.textContent.endsWith('投稿者：${nickname}'))`,
                { what: `round ${round}: a card for the comment` },
            );
            const card = (await overlayCards(app)).find((c) => c.meta.endsWith(`投稿者：${nickname}`));
            // Found by the shared dictionary, which only the sync after the reload could fill.
            assert.match(card.tag, /0ms辞書$/);
            await waitFor(
                async () => {
                    const overlay = await app.window('overlay');
                    return overlay.mapped && overlay.x === STORED_PLACE.x && overlay.y === STORED_PLACE.y;
                },
                { what: `round ${round}: the overlay shown at its stored place` },
            );
            assert.equal(app.exit, null, 'the program still runs');
        }
    });
});
