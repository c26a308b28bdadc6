// The console's shared and personal dictionaries in Chromium, against the fake guard service.
import { describe, it, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
    startRig,
    openConsole,
    indicators,
    until,
    waitForText,
    waitForSync,
    callsNamed,
    stored,
    PERSONAL_KEY,
    WORDS,
    settle,
    CATEGORY_OPTIONS,
} from './support/console-page.js';

let rig;
before(async () => {
    rig = await startRig();
});
after(async () => {
    await rig?.close();
});
beforeEach(() => rig.reset());

const downloads = () => rig.svc.requests.filter((r) => r.method === 'GET' && r.path === '/api/words');
const checks = () => rig.svc.requests.filter((r) => r.path === '/api/check').length;

async function openShared(options = {}) {
    const opened = await openConsole(rig, options);
    await waitForSync(opened.page);
    await opened.page.click('.tab-btn[data-tab="shared"]');
    return opened;
}

function wordRows(page) {
    return page.evaluate(() =>
        [...document.querySelectorAll('#shared-word-list > .word-item')].map((item) => ({
            word: item.querySelector('.word-title > span:first-child').textContent,
            badge: item.querySelector('.badge').textContent,
            meta: item.querySelector('.word-meta').textContent,
        })),
    );
}

describe('synchronising the shared dictionary', () => {
    it('keeps words and caches on 304 and replaces them after a changed dictionary', async () => {
        const { page, close } = await openConsole(rig, { clock: true });
        try {
            await waitForText(page, 'txt-words', '4件 同期済み');
            // A dangerous comment judged by the service enters the engine's comment cache.
            await page.fill('#inp-demo-comment', 'やばいことを言う');
            await page.click('#btn-demo-send');
            await until(page, () => document.getElementById('demo-result').textContent.startsWith('検知 (ai'));
            assert.equal(checks(), 1);

            // Five minutes later: an unforced download with the tag, answered 304.
            await page.evaluate(() => {
                document.getElementById('txt-words').textContent = '';
                document.getElementById('txt-ai').textContent = '';
            });
            await page.clock.fastForward(300000);
            await waitForText(page, 'txt-words', '4件 同期済み');
            assert.deepEqual(
                downloads().map((r) => [r.ifNoneMatch, r.status]),
                [
                    [null, 200],
                    [rig.svc.etag, 304],
                ],
            );
            assert.deepEqual(await indicators(page).then((i) => i.ai), ['ok', 'AI＋辞書 稼働中']);
            await page.fill('#inp-demo-comment', 'やばいことを言う');
            await page.click('#btn-demo-send');
            await until(page, () =>
                document.getElementById('demo-result').textContent.startsWith('検知 (cache_comment'),
            );
            // The cached dangerous comment settles it: nothing goes to the service.
            assert.equal(checks(), 1);

            // A changed dictionary is downloaded in full and clears the caches.
            rig.svc.setWords([...WORDS, { word: 'あたらしい', category: 'other' }]);
            await page.clock.fastForward(300000);
            await waitForText(page, 'txt-words', '5件 同期済み');
            assert.equal(downloads().at(-1).status, 200);
            await page.fill('#inp-demo-comment', 'やばいことを言う');
            await page.click('#btn-demo-send');
            await until(page, () => /^検知 \(ai /.test(document.getElementById('demo-result').textContent));
            assert.equal(checks(), 2);
        } finally {
            await close();
        }
    });

    const failures = [
        {
            name: '401 with a message',
            failure: { status: 401, body: { error: '合言葉が違います' } },
            words: ['err', '合言葉が違います'],
            ai: ['err', '合言葉エラー'],
        },
        {
            name: '401 without a message',
            failure: { status: 401, body: {} },
            words: ['err', 'HTTP 401'],
            ai: ['err', '合言葉エラー'],
        },
        {
            name: '500 without a message',
            failure: { status: 500, body: '' },
            words: ['err', 'HTTP 500'],
            ai: ['warn', 'kept'],
        },
    ];
    for (const f of failures) {
        it(`a download answered ${f.name} keeps the words in use`, async () => {
            const { page, close } = await openShared();
            try {
                await waitForText(page, 'txt-words', '4件 同期済み');
                await page.evaluate(() => {
                    document.getElementById('dot-ai').className = 'dot warn';
                    document.getElementById('txt-ai').textContent = 'kept';
                });
                const tooltips = (await callsNamed(page, 'set_tray_tooltip')).length;
                rig.svc.setFailure('words', f.failure);
                await page.click('#btn-sync-words');
                await until(page, () => document.getElementById('dot-words').className === 'dot err');
                const ind = await indicators(page);
                assert.deepEqual(ind.words, f.words);
                assert.deepEqual(ind.ai, f.ai);
                assert.equal(await page.textContent('#txt-search-count'), '全4件（起動時＋5分ごとに自動同期）');
                assert.equal((await callsNamed(page, 'set_tray_tooltip')).length, tooltips);
                // The words already held still alert.
                await page.click('.tab-btn[data-tab="home"]');
                await page.fill('#inp-demo-comment', 'しね');
                await page.click('#btn-demo-send');
                await until(page, () =>
                    document.getElementById('demo-result').textContent.startsWith('検知 (local_shared'),
                );
            } finally {
                await close();
            }
        });
    }

    it('the update button forces a full download', async () => {
        const { page, close } = await openShared();
        try {
            await waitForText(page, 'txt-words', '4件 同期済み');
            await page.click('#btn-sync-words');
            await settle(() => downloads().length >= 2);
            assert.deepEqual(
                downloads().map((r) => [r.ifNoneMatch, r.status]),
                [
                    [null, 200],
                    [null, 200],
                ],
            );
        } finally {
            await close();
        }
    });
});

describe('the dictionary list', () => {
    it('lists the words with badges and details, and counts matches of the search', async () => {
        const { page, close } = await openShared();
        try {
            await waitForText(page, 'txt-search-count', '全4件（起動時＋5分ごとに自動同期）');
            assert.deepEqual(await wordRows(page), [
                { word: 'しね', badge: '暴力・死ね系', meta: 'ひらがな表記 · @alice' },
                { word: 'ころす', badge: '即死注意', meta: 'メモなし · @system' },
                { word: 'てんあんもん', badge: '政治規制', meta: '音声認識でBAN · @bob' },
                { word: 'ばか', badge: 'その他', meta: 'メモなし · @carol' },
            ]);
            const cases = [
                {
                    query: '   ',
                    count: '全4件（起動時＋5分ごとに自動同期）',
                    words: ['しね', 'ころす', 'てんあんもん', 'ばか'],
                },
                { query: 'ban', count: '1件表示（全4件）', words: ['てんあんもん'] },
                { query: 'シネ', count: '1件表示（全4件）', words: ['しね'] },
                { query: 'CAROL', count: '1件表示（全4件）', words: ['ばか'] },
                { query: 'ないもの', count: '0件表示（全4件）', words: [] },
            ];
            for (const c of cases) {
                await page.fill('#inp-search-words', c.query);
                assert.equal(await page.textContent('#txt-search-count'), c.count, c.query);
                assert.deepEqual(
                    (await wordRows(page)).map((r) => r.word),
                    c.words,
                    c.query,
                );
            }
            assert.equal(await page.textContent('#shared-word-list'), '一致するワードが見つかりません');
        } finally {
            await close();
        }
    });

    it('shows markup in words, notes and adders as text', async () => {
        rig.svc.setWords([
            {
                word: '<img id="pwn1" src=x>',
                category: '<b>',
                note: '<i id="pwn2">n</i>',
                added_by_tiktok_id: '"><u id="pwn3">',
            },
        ]);
        const { page, close } = await openShared();
        try {
            await waitForText(page, 'txt-words', '1件 同期済み');
            assert.deepEqual(await wordRows(page), [
                { word: '<img id="pwn1" src=x>', badge: 'その他', meta: '<i id="pwn2">n</i> · @"><u id="pwn3">' },
            ]);
            assert.equal(await page.evaluate(() => document.querySelectorAll('[id^="pwn"]').length), 0);
        } finally {
            await close();
        }
    });
});

describe('the duplicate preview', () => {
    const many = [
        ...WORDS.slice(0, 4),
        { word: 'あほ', category: 'other', added_by_tiktok_id: '' },
        { word: 'くず', category: 'other', added_by_tiktok_id: '' },
    ];
    const cases = [
        { input: '!', box: null, enabled: false },
        { input: 'あ', box: ['warn', '誤爆防止のため、記号を除いて2文字以上で入力してください'], enabled: false },
        { input: 'シネ', box: ['err', 'すでに登録済みです：「しね」（@alice）'], bold: 'しね', enabled: false },
        { input: 'ころす', box: ['err', 'すでに登録済みです：「ころす」（@system）'], enabled: false },
        {
            input: 'しねばか',
            box: ['info', '既存の 「しね」・「ばか」 で自動的に反応します（別表記として追加も可能）'],
            enabled: true,
        },
        {
            input: 'しねころすばかあほくず',
            box: ['info', '既存の 「しね」・「ころす」・「ばか」 で自動的に反応します（別表記として追加も可能）'],
            enabled: true,
        },
        {
            input: 'あんも',
            box: ['warn', '既存の 「てんあんもん」 より短い語です。通常のコメントで誤爆しないか確認してください'],
            enabled: true,
        },
        { input: 'きれいなことば', box: ['ok', '重複なし。このまま追加できます'], enabled: true },
    ];
    it('tells the status of the typed word and enables the button only where adding makes sense', async () => {
        rig.svc.setWords(many);
        const { page, close } = await openShared();
        try {
            await waitForText(page, 'txt-words', '6件 同期済み');
            assert.equal(await page.isDisabled('#btn-add-word'), true);
            for (const c of cases) {
                await page.fill('#inp-add-word', c.input);
                const box = await page.evaluate(() => {
                    const node = document.querySelector('#dup-preview > .notice-box');
                    return node
                        ? [
                              node.className.replace('notice-box ', ''),
                              node.textContent,
                              node.querySelector('b')?.textContent,
                          ]
                        : null;
                });
                assert.deepEqual(box && box.slice(0, 2), c.box, c.input);
                if (c.bold) assert.equal(box[2], c.bold);
                assert.equal(await page.isEnabled('#btn-add-word'), c.enabled, c.input);
            }
            // The category and the note change nothing.
            await page.selectOption('#sel-add-cat', 'other');
            await page.fill('#inp-add-note', 'メモ');
            assert.equal(await page.textContent('#dup-preview'), '重複なし。このまま追加できます');
        } finally {
            await close();
        }
    });
});

describe('registering a shared word', () => {
    it('an accepted word empties the fields, keeps the category and is in the dictionary after the sync', async () => {
        const { page, close } = await openShared();
        try {
            await waitForText(page, 'txt-words', '4件 同期済み');
            const longWord = 'あ'.repeat(31);
            await page.fill('#inp-add-word', ` ${longWord} `);
            await page.selectOption('#sel-add-cat', 'violence');
            await page.fill('#inp-add-note', ' 長すぎる語 ');
            await page.click('#btn-add-word');
            await waitForText(page, 'txt-words', '5件 同期済み');
            assert.equal(await page.textContent('#add-word-msg'), `「${longWord}」を追加しました`);
            assert.equal(await page.getAttribute('#add-word-msg > .notice-box', 'class'), 'notice-box ok');
            assert.equal(await page.inputValue('#inp-add-word'), '');
            assert.equal(await page.inputValue('#inp-add-note'), '');
            assert.equal(await page.inputValue('#sel-add-cat'), 'violence');
            assert.equal(await page.textContent('#dup-preview'), '');
            assert.equal(await page.isDisabled('#btn-add-word'), true);
            const added = rig.svc.words.at(-1);
            assert.deepEqual([added.word, added.category, added.note], [longWord, 'violence', '長すぎる語']);
            assert.ok((await wordRows(page)).some((r) => r.word === longWord));
            // The forced sync after the registration downloads the whole dictionary.
            assert.equal(downloads().at(-1).ifNoneMatch, null);
        } finally {
            await close();
        }
    });

    const refusals = [
        {
            name: 'with a clashing word',
            failure: {
                status: 409,
                body: { error: '<b>登録済み</b>', existing: { word: 'しね', added_by_tiktok_id: 'alice' } },
            },
            text: '<b>登録済み</b>（@alice）',
        },
        {
            name: 'with a clashing word without an adder',
            failure: { status: 409, body: { error: '登録済み', existing: { word: 'しね' } } },
            text: '登録済み（@）',
        },
        {
            name: 'without a clashing word',
            failure: { status: 400, body: { error: 'カテゴリが不正です' } },
            text: 'カテゴリが不正です',
        },
        { name: 'without a message', failure: { status: 400, body: {} }, text: 'HTTP 400' },
    ];
    for (const r of refusals) {
        it(`a refusal ${r.name} keeps the fields and shows the message`, async () => {
            const { page, close } = await openShared();
            try {
                await waitForText(page, 'txt-words', '4件 同期済み');
                rig.svc.setFailure('addWord', r.failure);
                await page.fill('#inp-add-word', 'べつのことば');
                await page.fill('#inp-add-note', 'メモ');
                await page.click('#btn-add-word');
                await until(page, () => document.querySelector('#add-word-msg > .notice-box.err') !== null);
                assert.equal(await page.textContent('#add-word-msg'), r.text);
                assert.equal(await page.evaluate(() => document.querySelectorAll('#add-word-msg b').length), 0);
                assert.equal(await page.inputValue('#inp-add-word'), 'べつのことば');
                assert.equal(await page.inputValue('#inp-add-note'), 'メモ');
                assert.equal(await page.isEnabled('#btn-add-word'), true);
            } finally {
                await close();
            }
        });
    }

    it('an unconfigured console asks for the passcode and sends nothing', async () => {
        const { page, close } = await openShared({ settings: { tikfinityUrl: rig.chat.url } });
        try {
            await page.fill('#inp-add-word', 'ことば');
            await page.click('#btn-add-word');
            await waitForText(page, 'add-word-msg', '合言葉とTikTok IDを設定してね');
            assert.deepEqual(rig.svc.requests, []);
        } finally {
            await close();
        }
    });

    it('the note field refuses a 41st code unit', async () => {
        const { page, close } = await openShared();
        try {
            await page.click('#inp-add-note');
            await page.keyboard.type('x'.repeat(41));
            assert.equal((await page.inputValue('#inp-add-note')).length, 40);
            const options = await page.$$eval('#sel-add-cat option', (os) =>
                os.map((o) => [o.value, o.textContent, o.selected]),
            );
            assert.deepEqual(options, CATEGORY_OPTIONS);
        } finally {
            await close();
        }
    });
});

describe('personal words', () => {
    const listed = (page) =>
        page.evaluate(() =>
            [...document.querySelectorAll('#personal-word-list > .word-item')].map((n) => [
                n.querySelector('.word-title').textContent,
                n.querySelector('button.danger-sm').dataset.removePersonal,
            ]),
        );

    it('adds, refuses short words, deduplicates by normalised form, removes and stores', async () => {
        const { page, close } = await openConsole(rig);
        try {
            await waitForSync(page);
            await page.click('.tab-btn[data-tab="personal"]');
            assert.equal(await page.textContent('#personal-word-list'), '個人NGワードはありません');
            const steps = [
                { input: ' あ ', field: ' あ ', words: [] },
                { input: '  ほんみょう ', field: '', words: ['ほんみょう'] },
                { input: 'ホンミョウ', field: '', words: ['ほんみょう'] },
                // A word that is also shared is still added.
                { input: 'しね', field: '', words: ['ほんみょう', 'しね'] },
                { input: '<b id="pwn">地元</b>', field: '', words: ['ほんみょう', 'しね', '<b id="pwn">地元</b>'] },
            ];
            for (const s of steps) {
                await page.fill('#inp-personal-word', s.input);
                await page.click('#btn-add-personal');
                assert.equal(await page.inputValue('#inp-personal-word'), s.field, s.input);
                assert.deepEqual(
                    (await listed(page)).map(([w]) => w),
                    s.words,
                    s.input,
                );
                assert.deepEqual(JSON.parse((await stored(page, PERSONAL_KEY)) ?? '[]'), s.words, s.input);
            }
            assert.deepEqual(
                (await listed(page)).map(([, i]) => i),
                ['0', '1', '2'],
            );
            assert.equal(await page.evaluate(() => document.querySelectorAll('#pwn').length), 0);

            // The engine uses the list at once: the personal word wins over the shared one.
            await page.click('.tab-btn[data-tab="home"]');
            await page.fill('#inp-demo-comment', 'ホンミョウ');
            await page.click('#btn-demo-send');
            await until(page, () =>
                document.getElementById('demo-result').textContent.startsWith('検知 (local_personal'),
            );

            await page.click('.tab-btn[data-tab="personal"]');
            await page.click('#personal-word-list .word-item:nth-child(2) button');
            assert.deepEqual(
                (await listed(page)).map(([w]) => w),
                ['ほんみょう', '<b id="pwn">地元</b>'],
            );
            await page.click('#personal-word-list .word-item:first-child .word-title');
            assert.equal((await listed(page)).length, 2);
            await page.click('#personal-word-list button >> nth=0');
            await page.click('#personal-word-list button >> nth=0');
            assert.equal(await page.textContent('#personal-word-list'), '個人NGワードはありません');
            assert.equal(await stored(page, PERSONAL_KEY), '[]');
            // Personal words never reach the service.
            assert.ok(rig.svc.requests.every((r) => r.path !== '/api/words' || r.method === 'GET'));
        } finally {
            await close();
        }
    });

    const loads = [
        {
            name: 'keeps only non-blank texts, untrimmed',
            stored: [1, '', '  ', ' わーど ', null, {}],
            words: [' わーど '],
        },
        { name: 'an object gives an empty list', stored: { a: 'b' }, words: [] },
        { name: 'damaged JSON gives an empty list', stored: '[oops', words: [] },
    ];
    for (const l of loads) {
        it(`loading ${l.name}, without writing back`, async () => {
            const { page, close } = await openConsole(rig, { personal: l.stored });
            try {
                await waitForSync(page);
                assert.deepEqual(
                    (await listed(page)).map(([w]) => w),
                    l.words,
                );
                const raw = typeof l.stored === 'string' ? l.stored : JSON.stringify(l.stored);
                assert.equal(await stored(page, PERSONAL_KEY), raw);
            } finally {
                await close();
            }
        });
    }
});

describe('without the shell bridge', () => {
    it('synchronises and draws the dictionary', async () => {
        const { page, close } = await openShared({ bridge: false });
        try {
            await waitForText(page, 'txt-words', '4件 同期済み');
            assert.equal((await wordRows(page)).length, 4);
            assert.equal(await page.evaluate(() => 'shellBridge' in window), false);
        } finally {
            await close();
        }
    });
});

// The tooltip follows each successful sync with the engine's count.
describe('tray tooltip after a sync', () => {
    it('names the new count', async () => {
        const { page, close } = await openShared();
        try {
            await waitForText(page, 'txt-words', '4件 同期済み');
            rig.svc.setWords(WORDS.slice(0, 2));
            await page.click('#btn-sync-words');
            await waitForText(page, 'txt-words', '2件 同期済み');
            await until(page, () =>
                window.__bridge.calls.some(
                    (c) => c.name === 'set_tray_tooltip' && c.args.text === 'Solvenna (TikFinity接続中 / 共有2件)',
                ),
            );
        } finally {
            await close();
        }
    });
});
