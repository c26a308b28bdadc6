import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CommentGuardEngine } from '../../src/filter.js';

function engineWith({ shared = [], personal = [] } = {}) {
    const engine = new CommentGuardEngine();
    engine.setSharedWords(shared);
    engine.setPersonalWords(personal);
    return engine;
}

const aiSafe = { alert: false, target: 'none', category: 'none', reason: '', mode: 'ai' };
const aiDanger = (target, category = 'abuse', reason = '暴言') => ({
    alert: true,
    target,
    category,
    reason,
    mode: 'ai',
});

// Runs one message through the engine and records the service's answer, as the console does.
function judge(engine, message, verdict) {
    const decision = engine.evaluateLocal(message);
    assert.equal(decision.action, 'ai', 'expected the message to go to the service');
    engine.recordAiResult(decision.meta, verdict);
    return decision;
}

test("shared word items take the service's fields with defaults for missing ones", () => {
    const engine = engineWith({
        shared: [
            {
                id: 7,
                word: 'バカ',
                normalized: 'ばか',
                category: 'abuse',
                note: '侮辱',
                added_by_tiktok_id: 'mod',
                created_at: '2024-01-01',
            },
            { word: 'ｱﾎ', normalized: '' },
            { id: null, word: 'Kill', normalized: 'sent-as-is', category: '' },
            { word: '!a!' },
            { word: '😀' },
            { word: 42 },
            'not a record',
            null,
            ['array'],
        ],
    });
    assert.deepEqual(engine.sharedWords, [
        {
            id: 7,
            word: 'バカ',
            normalized: 'ばか',
            category: 'abuse',
            note: '侮辱',
            added_by_tiktok_id: 'mod',
            created_at: '2024-01-01',
            source: 'shared',
        },
        {
            id: null,
            word: 'ｱﾎ',
            normalized: 'あほ',
            category: 'other',
            note: '',
            added_by_tiktok_id: '',
            created_at: '',
            source: 'shared',
        },
        {
            id: null,
            word: 'Kill',
            normalized: 'sent-as-is',
            category: 'other',
            note: '',
            added_by_tiktok_id: '',
            created_at: '',
            source: 'shared',
        },
        {
            id: null,
            word: '😀',
            normalized: '😀',
            category: 'other',
            note: '',
            added_by_tiktok_id: '',
            created_at: '',
            source: 'shared',
        },
    ]);
});

test('personal word items come from texts or records and are trimmed', () => {
    const engine = engineWith({
        personal: ['  ブス ', { word: 'デブ' }, { word: null }, '!a!', 5, null, { other: 'x' }, ['うざい']],
    });
    assert.deepEqual(engine.personalWords, [
        { word: 'ブス', normalized: 'ぶす', category: 'personal', note: '個人NGワード', source: 'personal' },
        { word: 'デブ', normalized: 'でぶ', category: 'personal', note: '個人NGワード', source: 'personal' },
    ]);
    assert.deepEqual(
        engine.allWords().map((item) => item.source),
        ['personal', 'personal'],
    );
});

test('a list that is not a list counts as empty, and a value that cannot become text is skipped', () => {
    const unprintable = JSON.parse('{"toString": 1, "valueOf": 2}');
    for (const value of [undefined, null, 'ばか', 3, { word: 'ばか' }]) {
        const engine = engineWith({ shared: value, personal: value });
        assert.deepEqual(engine.allWords(), []);
    }
    const engine = engineWith({
        shared: [{ word: unprintable, note: unprintable, normalized: 'ばか' }],
        personal: [{ word: unprintable }],
    });
    assert.deepEqual(
        engine.allWords().map((item) => [item.word, item.note, item.normalized]),
        [['', '', 'ばか']],
    );
});

test('allWords lists personal words before shared ones, as a new list', () => {
    const engine = engineWith({ shared: [{ word: 'あほ' }, { word: 'ばか' }], personal: ['くず', 'かす'] });
    const words = engine.allWords();
    assert.deepEqual(
        words.map((item) => item.normalized),
        ['くず', 'かす', 'あほ', 'ばか'],
    );
    words.pop();
    assert.equal(engine.sharedWords.length, 2);
});

test('harmless compounds do not hit, but the word elsewhere in the text does', () => {
    const cases = [
        // [comment, hits?]
        ['シネマ見た', false],
        ['しねらま', false],
        ['ｼﾈﾌｨﾙです', false],
        ['シネマ、しね', true],
        ['しししねまね', true],
        ['しね', true],
        ['シネマしねらましねふぃる', false],
        ['シネマとシネマ', false],
    ];
    for (const words of [
        { shared: [{ word: 'しね' }] },
        { personal: ['シネ'] },
        { shared: [{ word: 'x', normalized: 'しね' }] },
    ]) {
        const engine = engineWith(words);
        for (const [comment, hits] of cases) {
            assert.equal(engine.findLocalHit(comment) !== null, hits, `${JSON.stringify(words)} in ${comment}`);
        }
    }
    const risuka = engineWith({ shared: [{ word: 'リスカ' }] });
    assert.equal(risuka.findLocalHit('カリスカ'), null);
    assert.notEqual(risuka.findLocalHit('カリスカでリスカ'), null);
    // Exceptions belong to the exact normalised word only.
    assert.notEqual(engineWith({ shared: [{ word: '死ね' }] }).findLocalHit('死ねま'), null);
    assert.notEqual(engineWith({ shared: [{ word: 'しねま' }] }).findLocalHit('シネマ見た'), null);
});

test('words named like object properties match as plain text', () => {
    const engine = engineWith({ shared: [{ word: 'constructor' }, { word: 'hasOwnProperty' }] });
    assert.equal(engine.findLocalHit('the constructor')?.word, 'constructor');
    assert.equal(engine.findLocalHit('HasOwnProperty!')?.word, 'hasOwnProperty');
    assert.equal(engine.findLocalHit('toString'), null);
});

test('findLocalHit answers the first word in list order, personal first', () => {
    const engine = engineWith({ shared: [{ word: 'ばか' }, { word: 'ばかやろう' }], personal: ['やろう'] });
    assert.equal(engine.findLocalHit('ばかやろう').source, 'personal');
    assert.equal(engine.findLocalHit('バカ！').word, 'ばか');
    assert.equal(engine.findLocalHit('すてき'), null);
    assert.equal(engine.findLocalHit(null), null);
    assert.equal(engine.findLocalHit('!!!'), null);
});

test("dictionary hits alert at once with the comment's hit preferred", () => {
    const shared = [
        { word: 'バカ', normalized: 'ばか', category: 'abuse', note: '' },
        { word: 'アホ', normalized: 'あほ', category: 'abuse', note: '侮辱語' },
        { word: 'ブス', normalized: 'ぶす', category: 'looks' },
    ];
    const engine = engineWith({ shared, personal: ['ぶす', 'kuzu'] });
    const cases = [
        [
            'バカだな',
            '太郎',
            {
                target: 'comment',
                category: 'abuse',
                reason: 'NGワード(バカ)',
                matchedWord: 'バカ',
                mode: 'local_shared',
            },
        ],
        [
            'あほ',
            '',
            { target: 'comment', category: 'abuse', reason: '侮辱語', matchedWord: 'アホ', mode: 'local_shared' },
        ],
        [
            'ブス',
            '太郎',
            {
                target: 'comment',
                category: 'personal',
                reason: '個人NGワード',
                matchedWord: 'ぶす',
                mode: 'local_personal',
            },
        ],
        [
            'こんにちは',
            'ｱﾎ太郎',
            { target: 'name', category: 'abuse', reason: '侮辱語', matchedWord: 'アホ', mode: 'local_shared' },
        ],
        [
            'ばーか',
            'KUZU',
            {
                target: 'name',
                category: 'personal',
                reason: '個人NGワード',
                matchedWord: 'kuzu',
                mode: 'local_personal',
            },
        ],
        [
            'バカ',
            'kuzu',
            { target: 'both', category: 'abuse', reason: 'NGワード(バカ)', matchedWord: 'バカ', mode: 'local_shared' },
        ],
    ];
    for (const [comment, nickname, expected] of cases) {
        assert.deepEqual(
            engine.evaluateLocal({ comment, nickname, userId: 'u1' }),
            { action: 'alert', verdict: { alert: true, ...expected } },
            `${comment} / ${nickname}`,
        );
    }
});

test('a dictionary hit wins over the caches and neither reads nor writes them', () => {
    const engine = engineWith({ shared: [{ word: 'ばか' }] });
    judge(engine, { comment: 'ふつう', nickname: '悪名', userId: 'u1' }, aiDanger('both'));
    const decision = engine.evaluateLocal({ comment: 'ばか', nickname: '悪名', userId: 'u1' });
    assert.equal(decision.verdict.mode, 'local_shared');
    assert.equal(decision.verdict.target, 'comment');
    assert.equal(engine.commentCache.size, 1);
});

test("a new user's trivial comment sends only the name; a known safe name skips it", () => {
    const engine = engineWith();
    const first = engine.evaluateLocal({ comment: 'おはよう！', nickname: 'Taro', userId: 'u1', at: 1 });
    assert.deepEqual(first, {
        action: 'ai',
        payload: { comment: '', nickname: 'Taro', checkNickname: true },
        meta: { userKey: 'u1', nickname: 'Taro', normComment: 'おはよう', checkedComment: false },
    });
    engine.recordAiResult(first.meta, aiSafe);
    assert.equal(engine.commentCache.size, 0);
    assert.deepEqual(engine.userCache.get('u1'), { nickname: 'Taro', alert: false, category: 'none', reason: '' });
    assert.deepEqual(engine.evaluateLocal({ comment: 'おはよう！', nickname: 'Taro', userId: 'u1' }), {
        action: 'skip',
        reason: 'trivial_safe',
    });
    // A comment that needs judging is sent as it came, without the known name.
    assert.deepEqual(engine.evaluateLocal({ comment: ' 今日の配信 ', nickname: 'Taro', userId: 'u1' }), {
        action: 'ai',
        payload: { comment: ' 今日の配信 ', nickname: '', checkNickname: false },
        meta: { userKey: 'u1', nickname: 'Taro', normComment: '今日の配信', checkedComment: true },
    });
});

test('the user cache needs the display name exactly as it came', () => {
    const engine = engineWith();
    judge(engine, { comment: 'hi', nickname: 'Bad Guy', userId: 'u1' }, aiDanger('name', 'spam', ''));
    const cachedName = {
        action: 'alert',
        verdict: { alert: true, target: 'name', category: 'spam', reason: '危険なユーザー名', mode: 'cache_name' },
    };
    assert.deepEqual(
        engine.evaluateLocal({ comment: 'ふつうのコメント', nickname: 'Bad Guy', userId: 'u1' }),
        cachedName,
    );
    for (const nickname of ['bad guy', 'Bad Guy ', 'Ｂａｄ Ｇｕｙ', 'Bad Guy2']) {
        const decision = engine.evaluateLocal({ comment: 'hi', nickname, userId: 'u1' });
        assert.deepEqual(decision.payload, { comment: '', nickname, checkNickname: true }, nickname);
    }
    // Another user with the same name is judged on their own.
    assert.equal(engine.evaluateLocal({ comment: 'hi', nickname: 'Bad Guy', userId: 'u2' }).action, 'ai');
    judge(engine, { comment: 'hi', nickname: 'Bad', userId: 'u3' }, aiDanger('both', 'abuse', '名前が攻撃的'));
    assert.equal(engine.evaluateLocal({ comment: 'hi', nickname: 'Bad', userId: 'u3' }).verdict.reason, '名前が攻撃的');
});

test('the user key is the userId, else the trimmed nickname, chosen before trimming', () => {
    const cases = [
        [{ userId: ' id1 ', nickname: 'Name' }, 'id1'],
        [{ userId: '', nickname: ' Name ' }, 'Name'],
        [{ nickname: 'Name' }, 'Name'],
        [{ userId: '   ', nickname: 'Name' }, ''],
        [{ userId: '', nickname: '' }, ''],
    ];
    for (const [fields, key] of cases) {
        const decision = engineWith().evaluateLocal({ comment: '配信たのしい', ...fields });
        assert.equal(decision.meta.userKey, key, JSON.stringify(fields));
    }
});

test('an empty display name is never sent and never cached; an empty key caches no name', () => {
    const engine = engineWith();
    const noName = judge(engine, { comment: '配信たのしい', nickname: '', userId: 'u1' }, aiSafe);
    assert.deepEqual(noName.payload, { comment: '配信たのしい', nickname: '', checkNickname: false });
    const blankKey = judge(engine, { comment: 'おもしろい', nickname: 'Name', userId: '  ' }, aiDanger('name'));
    assert.equal(blankKey.payload.checkNickname, true);
    assert.equal(engine.userCache.size, 0);
    assert.equal(engine.evaluateLocal({ comment: 'hi', nickname: 'Name', userId: '  ' }).action, 'ai');
    assert.deepEqual(engine.evaluateLocal({ comment: 'hi', userId: 'u1' }), { action: 'skip', reason: 'trivial_safe' });
});

test('comments that normalise alike share one comment cache entry', () => {
    const engine = engineWith();
    judge(engine, { comment: 'テスト！', nickname: 'A', userId: 'a' }, aiDanger('comment', 'spam', '宣伝'));
    const cached = {
        action: 'alert',
        verdict: { alert: true, target: 'comment', category: 'spam', reason: '宣伝', mode: 'cache_comment' },
    };
    for (const comment of ['てすと', 'ﾃｽﾄ', ' 「テスト」 ']) {
        // A brand-new user: the name is not sent with this message.
        assert.deepEqual(engine.evaluateLocal({ comment, nickname: 'New', userId: 'n' }), cached, comment);
    }
});

test('the comment cache is consulted before the trivial test', () => {
    const engine = engineWith();
    judge(engine, { comment: '１２３', nickname: 'A', userId: 'a' }, aiDanger('comment'));
    assert.equal(engine.evaluateLocal({ comment: '123', nickname: 'A', userId: 'a' }).verdict.mode, 'cache_comment');
});

test('a comment cached as safe is skipped unless the name needs a check', () => {
    const engine = engineWith();
    judge(engine, { comment: '今日の配信', nickname: 'A', userId: 'a' }, aiSafe);
    assert.deepEqual(engine.commentCache.get('今日の配信'), {
        alert: false,
        target: 'none',
        category: 'none',
        reason: '',
    });
    assert.deepEqual(engine.evaluateLocal({ comment: '今日の配信!', nickname: 'A', userId: 'a' }), {
        action: 'skip',
        reason: 'cache_safe',
    });
    const newUser = engine.evaluateLocal({ comment: '今日の配信', nickname: 'B', userId: 'b' });
    assert.deepEqual(newUser.payload, { comment: '', nickname: 'B', checkNickname: true });
    assert.equal(newUser.meta.checkedComment, false);
});

test('recordAiResult reads alert and target per cache', () => {
    const cases = [
        // [verdict, comment cache alert, user cache alert]
        [aiDanger('comment'), true, false],
        [aiDanger('name'), false, true],
        [aiDanger('both'), true, true],
        [{ ...aiDanger('none') }, false, false],
        [{ alert: true, category: 'x', reason: 'y', mode: 'ai_refusal' }, false, false],
        [{ ...aiDanger('both'), mode: 'ai_refusal' }, true, true],
        [aiSafe, false, false],
    ];
    for (const [verdict, commentAlert, nameAlert] of cases) {
        const engine = engineWith();
        judge(engine, { comment: '配信', nickname: 'N', userId: 'u' }, verdict);
        const label = JSON.stringify(verdict);
        assert.equal(engine.commentCache.get('配信').alert, commentAlert, label);
        assert.equal(engine.userCache.get('u').alert, nameAlert, label);
        assert.equal(engine.commentCache.get('配信').category, commentAlert ? verdict.category : 'none', label);
        assert.equal(engine.userCache.get('u').reason, nameAlert ? verdict.reason : '', label);
    }
});

test('fallback and test verdicts never enter the caches', () => {
    const engine = engineWith();
    const { meta } = engine.evaluateLocal({ comment: '配信', nickname: 'N', userId: 'u' });
    for (const verdict of [
        { ...aiDanger('both'), mode: 'fallback_local', fallbackReason: 'timeout' },
        { ...aiDanger('both'), mode: 'test' },
        { alert: true, target: 'both', category: 'x', reason: 'y' },
        null,
        undefined,
    ]) {
        engine.recordAiResult(meta, verdict);
    }
    engine.recordAiResult(undefined, aiDanger('both'));
    assert.equal(engine.commentCache.size, 0);
    assert.equal(engine.userCache.size, 0);
});

test('the comment cache keeps 500 entries, first in first out by first insertion', () => {
    const engine = engineWith();
    const record = (i, verdict = aiSafe) =>
        engine.recordAiResult({ userKey: '', nickname: '', normComment: `c${i}`, checkedComment: true }, verdict);
    for (let i = 0; i < 500; i++) record(i);
    assert.equal(engine.commentCache.size, 500);
    engine.evaluateLocal({ comment: 'c0', nickname: '', userId: '' }); // a lookup does not refresh
    record(500);
    assert.equal(engine.commentCache.has('c0'), false);
    assert.equal(engine.commentCache.has('c500'), true);
    assert.equal(engine.commentCache.size, 500);

    // Rewriting a present key still evicts the oldest; the key keeps its place.
    record(250, aiDanger('comment'));
    assert.equal(engine.commentCache.size, 499);
    assert.equal(engine.commentCache.has('c1'), false);
    assert.equal(engine.commentCache.get('c250').alert, true);
    assert.deepEqual([...engine.commentCache.keys()].slice(247, 250), ['c249', 'c250', 'c251']);

    record(501);
    record(502);
    assert.equal(engine.commentCache.size, 500);
    assert.equal(engine.commentCache.has('c2'), false);
    assert.equal([...engine.commentCache.keys()].at(-1), 'c502');
});

test('a comment not put into the request is never recorded', () => {
    const engine = engineWith();
    engine.recordAiResult(
        { userKey: 'u', nickname: 'N', normComment: 'はい', checkedComment: false },
        aiDanger('both'),
    );
    engine.recordAiResult({ userKey: 'u', nickname: 'N', normComment: '', checkedComment: true }, aiDanger('both'));
    assert.equal(engine.commentCache.size, 0);
    assert.equal(engine.userCache.size, 1);
});

test('replacing either list, even with the same content, empties both caches', () => {
    for (const replace of [
        (engine) => engine.setSharedWords([{ word: 'ばか' }]),
        (engine) => engine.setPersonalWords(['あほ']),
    ]) {
        const engine = engineWith({ shared: [{ word: 'ばか' }], personal: ['あほ'] });
        judge(engine, { comment: '配信', nickname: 'N', userId: 'u' }, aiDanger('both'));
        replace(engine);
        assert.equal(engine.commentCache.size, 0);
        assert.equal(engine.userCache.size, 0);
        assert.equal(engine.evaluateLocal({ comment: '配信', nickname: 'N', userId: 'u' }).action, 'ai');
    }
});

test('evaluateLocal treats a missing record or a field that is not text as empty text', () => {
    const engine = engineWith({ shared: [{ word: '123' }, { word: 'true' }] });
    const messages = [
        undefined,
        null,
        {},
        { comment: null, nickname: null, userId: null },
        { comment: 12345, nickname: 1234, userId: 7 },
        { comment: true, nickname: ['123'] },
    ];
    for (const message of messages) {
        assert.deepEqual(
            engine.evaluateLocal(message),
            { action: 'skip', reason: 'trivial_safe' },
            JSON.stringify(message),
        );
    }
});

test('searchSharedWords matches word, note, author and normalised form', () => {
    const shared = [
        { id: 'abc1', word: 'バカ', category: 'abc', note: '侮辱', added_by_tiktok_id: 'mod_one', created_at: 'abc' },
        { word: 'ABCD', note: '' },
        { word: '死ね', note: 'Threat' },
        { word: 'ｷﾓｲ', added_by_tiktok_id: 'Helper' },
    ];
    const engine = engineWith({ shared, personal: ['abc'] });
    const cases = [
        ['', ['バカ', 'ABCD', '死ね', 'ｷﾓｲ']],
        ['   ', ['バカ', 'ABCD', '死ね', 'ｷﾓｲ']],
        [null, ['バカ', 'ABCD', '死ね', 'ｷﾓｲ']],
        ['ＡＢＣ', ['ABCD']],
        [' abc ', ['ABCD']],
        ['threat', ['死ね']],
        ['HELPER', ['ｷﾓｲ']],
        ['mod_', ['バカ']],
        ['ばか', ['バカ']],
        ['きもい', ['ｷﾓｲ']],
        ['!', []],
        ['zzz', []],
    ];
    for (const [query, words] of cases) {
        assert.deepEqual(
            engine.searchSharedWords(query).map((item) => item.word),
            words,
            JSON.stringify(query),
        );
    }
    assert.notEqual(engine.searchSharedWords(''), engine.sharedWords);
});

test('checkDuplicate compares the typed word with the shared words', () => {
    const engine = engineWith({
        shared: [
            { id: 1, word: 'しね' },
            { id: 2, word: 'しねしね' },
            { id: 3, word: 'ころす' },
            { id: 4, word: 'シネ' },
        ],
        personal: ['ばか'],
    });
    const cases = [
        ['!', { status: 'empty', normalized: '' }],
        [null, { status: 'empty', normalized: '' }],
        ['あ', { status: 'too_short', normalized: 'あ' }],
        ['しね', { status: 'exact', normalized: 'しね', match: 1 }],
        ['シネ', { status: 'exact', normalized: 'しね', match: 1 }],
        ['しねしね', { status: 'exact', normalized: 'しねしね', match: 2 }],
        ['ころすぞしね', { status: 'covered', normalized: 'ころすぞしね', matches: [1, 3, 4] }],
        ['シネマ', { status: 'covered', normalized: 'しねま', matches: [1, 4] }],
        ['ころ', { status: 'broader', normalized: 'ころ', matches: [3] }],
        ['ばか', { status: 'none', normalized: 'ばか' }],
    ];
    for (const [input, expected] of cases) {
        const result = engine.checkDuplicate(input);
        const ids = (items) => items.map((item) => item.id);
        const seen = { status: result.status, normalized: result.normalized };
        if ('match' in result) seen.match = result.match.id;
        if ('matches' in result) seen.matches = ids(result.matches);
        assert.deepEqual(seen, expected, JSON.stringify(input));
    }
    const broader = engineWith({ shared: [{ word: 'しねしね' }] }).checkDuplicate('しね');
    assert.equal(broader.status, 'broader');
});
