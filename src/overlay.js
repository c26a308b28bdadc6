// The overlay window's page: warns the streamer with a card per alert, hides its window once
// nothing is left to show, and lets the streamer drag the window into place in edit mode.

const POS_STORAGE_KEY = 'solvenna_overlay_pos_v1';
const MAX_CARDS = 3;
const AUTO_HIDE_MS = 10000;

const bridge = window.shellBridge;
const root = document.getElementById('overlay-root');
const stack = document.getElementById('alert-stack');

let editMode = false;

function escapeHtml(value) {
    if (value === undefined || value === null) return '';
    return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function canInvoke() {
    return !!bridge && typeof bridge.invoke === 'function';
}

// An async wrapper, so that a bridge that throws instead of rejecting is handled the same way.
async function send(name, args) {
    return bridge.invoke(name, args);
}

function modeLabel(mode) {
    if (mode === 'test') return 'テスト';
    return String(mode || '').startsWith('local') ? '0ms辞書' : 'AI検知';
}

function showAlertCard(payload) {
    const categoryLabel = payload.categoryLabel || '即死注意';
    const reason = payload.reason || 'BANリスク';
    const nickname = payload.nickname || '不明';
    const nameWarn = payload.target === 'name' || payload.target === 'both';

    const card = document.createElement('div');
    card.className = 'alert-card';
    card.innerHTML =
        '<div class="alert-head">' +
        '<div class="alert-title">読まないで！</div>' +
        `<div class="alert-tag">${escapeHtml(categoryLabel)} · ${escapeHtml(modeLabel(payload.mode))}</div>` +
        '</div>' +
        (nameWarn ? '<div class="alert-name-warn">投稿者名も読まないで！</div>' : '') +
        `<div class="alert-meta">理由：<strong>${escapeHtml(reason)}</strong> · 投稿者：${escapeHtml(nickname)}</div>` +
        (payload.snippet ? `<div class="alert-snippet">${escapeHtml(payload.snippet)}</div>` : '');

    stack.insertBefore(card, stack.firstChild);
    while (stack.childElementCount > MAX_CARDS) stack.lastElementChild.remove();

    // Every card keeps its own timer, even one pushed out early; the idle test then finds the
    // newer cards and leaves the window alone.
    setTimeout(() => {
        card.remove();
        maybeHideIfIdle();
    }, AUTO_HIDE_MS);
}

// The console shows the window before each alert, but this page hides it, and the two requests
// are not ordered: a show for a new alert can reach the shell just before the page's hide, which
// would leave the new card on a hidden window. From here that order cannot be told apart from
// the harmless one. So once the page has hidden the window, it restates the window that it
// needs (shown; taking the mouse in edit mode) whenever that need changes, and it sends each of
// its window requests only after its previous one has been answered. The page's latest word to
// the shell thus always matches its cards and its edit mode, whatever the console sent before.
let lastWindowRequest = null; // null until the first hide; then 'hidden', 'shown' or 'interactive'
let windowRequests = Promise.resolve();

function neededWindow() {
    if (editMode) return 'interactive';
    return stack.childElementCount > 0 ? 'shown' : 'hidden';
}

// `decide` runs when the request's turn comes, so it sees the state of that moment.
function requestWindow(decide) {
    const run = windowRequests.then(async () => {
        const wanted = decide();
        if (!wanted) return;
        lastWindowRequest = wanted;
        try {
            if (wanted === 'hidden') await send('hide_overlay');
            else await send('show_overlay', { interactive: wanted === 'interactive' });
        } catch {
            // The overlay has no place to show an error.
        }
    });
    windowRequests = run;
    return run;
}

function keepWindowInStep() {
    if (!canInvoke() || lastWindowRequest === null) return;
    requestWindow(() => {
        const wanted = neededWindow();
        return wanted !== 'hidden' && wanted !== lastWindowRequest ? wanted : null;
    });
}

async function maybeHideIfIdle() {
    if (!canInvoke()) return;
    await requestWindow(() => (neededWindow() === 'hidden' ? 'hidden' : null));
}

async function saveOverlayPosition() {
    if (!canInvoke()) return;
    try {
        const [x, y] = await send('get_overlay_position');
        localStorage.setItem(POS_STORAGE_KEY, JSON.stringify({ x, y }));
    } catch {
        // The previously stored position stays.
    }
}

async function restoreOverlayPosition() {
    if (!canInvoke()) return;
    try {
        const stored = JSON.parse(localStorage.getItem(POS_STORAGE_KEY) || 'null');
        if (stored && Number.isInteger(stored.x) && Number.isInteger(stored.y)) {
            await send('set_overlay_position', { x: stored.x, y: stored.y });
        }
    } catch {
        // Unreadable or refused: the window keeps the place its definition gives it.
    }
}

function onAlert(event) {
    const payload = event ? event.payload : undefined;
    if (!payload) return;
    showAlertCard(payload);
    keepWindowInStep();
}

async function onEditMode(event) {
    const payload = event ? event.payload : undefined;
    const on = !!(payload && payload.editable);
    // Edit mode still counts as on while the position is read, so a card timer firing meanwhile
    // cannot hide the window under the streamer's hand.
    if (editMode && !on) await saveOverlayPosition();
    editMode = on;
    root.classList.toggle('edit-mode', on);
    keepWindowInStep();
    if (!on) await maybeHideIfIdle();
}

root.addEventListener('mousedown', async (event) => {
    if (!editMode || event.button !== 0) return;
    if (!bridge || typeof bridge.startDragging !== 'function') return;
    try {
        await bridge.startDragging();
    } catch {
        // A failed drag leaves the window where it is.
    }
});

async function boot() {
    if (!bridge || typeof bridge.listen !== 'function') return;
    await restoreOverlayPosition();
    await bridge.listen('solvenna:alert', onAlert);
    await bridge.listen('solvenna:edit-mode', onEditMode);
    if (canInvoke()) send('window_ready', { label: 'overlay' }).catch(() => {});
}

boot();
