#include "AboutWindow.h"

#include "WindowHelpers.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velumo {

namespace {

const char* const kHelpText = R"(【ソフトの概要】
動画・音声ファイルを再生する小さなプレーヤーです。プレイリストは終了時に保存され、次回の起動時に最後の項目から再生を始めます。
画面に表示中の映像をJPEGファイルとして4通りの方法で保存できます。

【取り扱い種別】
avi、wmv、mp4、m4v、mov、mp3、wav など、メディアエンジンが再生できるファイルを扱います。インターネットラジオのプレイリスト(m3u8)も再生できます。

【動作環境】
Linux デスクトップ(X11 または XWayland)。

【インストール・アンインストール方法】
プログラムファイルを任意のフォルダに置いて起動します。設定ファイル(velumo.ini)とプレイリスト(listdata.txt)はプログラムと同じフォルダ(書き込めない場合は ~/.config/velumo)に作られます。
アンインストールはこれらのファイルを削除するだけです。
//////////////////////////////////////////////////////////////
【主な機能】
ファイル再生、プレイリスト、ホバープレビュー、ビューパネル、音量ダイヤルとレベルメーター、プレイステップ、スナップショット、連続スナップショット、チャプターパネル。

【再生ファイルの選択】
Openボタンの左クリックでファイルを選択、右クリックでフォルダを選択(サブフォルダを含むすべてのファイルを追加)します。ファイルやフォルダをウインドウにドロップしても追加できます。

【ファイルリスト】
左クリックで選択した項目を再生、Shift+左クリックでファイル名を表示、右クリックで項目をリストから外し、中クリックでリストをクリアします。
Up/Downで選択項目を移動、Nowで再生中の項目をハイライトします。

【再生位置の変更】
シークバーのクリックやドラッグ、矢印キー(Shift:30秒、Ctrl:60秒、Alt:5秒)、ホイールで再生位置を変更できます。

【サブフォーム】
Viewボタンでビューパネルを開くと、シークバー上のマウス位置の映像をプレビューできます。

【音量調整】
ダイヤルのドラッグまたはホイールで音量を調整します。

【再生/停止】
Ply/Stpボタンまたはスペースキーで再生と停止を切り替えます。中クリックでファイル情報を表示します。

【フォームの最小化】
Escキーでウインドウを最小化します。

【保存と再開】
ウインドウの位置と大きさ、音量、プレイステップ、縮小スナップショットの大きさ、プレイリストは終了時に保存されます。

【スナップショット】
Snapボタンの左クリックで原寸大、右クリックで縮小版のスナップショットを保存します。中クリックで縮小版の大きさを設定します。
画像は再生中のファイルと同じフォルダの _GENSUN、_SNAP に保存されます。

【チャプター】
Chaptボタンの左クリックで連続スナップショット(_RENZOK)、右クリックで20分割のチャプターパネルを作ります。サムネイルをクリックするとその場面へスキップします。

【mp4について】
mp4ファイルはファイル選択ダイアログの「mp4 Files」からも選べます。

【不具合】
スナップショット撮影中はウインドウを表示したままにしてください。

【他のアプリとの干渉】
同時に起動できるプレーヤーは1つだけです。ファイルを指定して起動すると、動作中のプレーヤーは終了して新しいプレーヤーがそのファイルを再生します。
//////////////////////////////////////////////////////////////
V1.0 2019/04/01 初版
V2.0 2019/10/12 プレイリストの保存と再開
V3.0 2020/05/20 縮小スナップショット
V4.0 2021/02/14 連続スナップショット
V5.0 2022/01/30 チャプターパネル
V6.0 2023/06/18 音量ダイヤルとレベルメーター
V6.1 2023/09/02 ホバープレビュー
V6.2 2024/01/21 ビューパネル
V6.3 2024/05/06 不具合修正)";

} // namespace

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent) {
    setUpToolWindow(this, QStringLiteral("Form3"), QStringLiteral("About Velumo"), QSize(700, 678));
    setWindowFlag(Qt::Tool, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFixedHeight(60);
    auto* image = new QLabel(panel1);
    image->setObjectName(QStringLiteral("ImageViewer1"));
    image->setGeometry(4, 4, 49, 49);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(programIcon().scaled(38, 38, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    versionLabel = new QLabel(panel1);
    versionLabel->setObjectName(QStringLiteral("lblExeVasion"));
    versionLabel->setGeometry(65, 4, 184, 23);
    QFont big = versionLabel->font();
    big.setPixelSize(20);
    versionLabel->setFont(big);
    auto* notice = new QLabel(QStringLiteral("(C) Velumo developers"), panel1);
    notice->setObjectName(QStringLiteral("Label2"));
    notice->setGeometry(65, 33, 300, 17);
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(14);
    notice->setFont(small);
    layout->addWidget(panel1);

    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* panel2Layout = new QVBoxLayout(panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    helpText = new QPlainTextEdit(panel2);
    helpText->setObjectName(QStringLiteral("Memo1"));
    helpText->setReadOnly(true);
    QFont memoFont = helpText->font();
    memoFont.setPixelSize(16);
    helpText->setFont(memoFont);
    helpText->setPlainText(QString::fromUtf8(kHelpText));
    panel2Layout->addWidget(helpText);
    layout->addWidget(panel2);

    setUp();
}

void AboutWindow::setUp() {
    const QString version = programVersionText();
    versionLabel->setText(version);
    helpText->setPlainText(version + QStringLiteral("\n\n") + helpText->toPlainText());
}

} // namespace velumo
