<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ActivityTexts</name>
    <message>
        <source>Sending %1 to %2…</source>
        <translation>Sende %1 an %2…</translation>
    </message>
    <message>
        <source>Sent %1 to %2 at %3</source>
        <translation>%1 um %3 an %2 gesendet</translation>
    </message>
    <message>
        <source>Saved %1. %2 gets it when they&apos;re back online.</source>
        <translation>%1 gespeichert. Kommt an, sobald %2 wieder online ist.</translation>
    </message>
    <message>
        <source>Couldn&apos;t send. Check your internet.</source>
        <translation>Senden fehlgeschlagen. Prüfe deine Internetverbindung.</translation>
    </message>
    <message>
        <source>%1 from %2 at %3</source>
        <translation>%1 von %2 um %3</translation>
    </message>
    <message>
        <source>Couldn&apos;t change Open at login: %1</source>
        <translation>Autostart ließ sich nicht ändern: %1</translation>
    </message>
    <message>
        <source>Allow Thrumlet to start at login in your desktop&apos;s settings</source>
        <translation>Erlaube Thrumlet in den Einstellungen deines Desktops, beim Anmelden zu starten</translation>
    </message>
    <message numerus="yes">
        <source>That code is too long: a code has at most %n letters or digits</source>
        <translation>
            <numerusform>Dieser Code ist zu lang: Ein Code hat höchstens %n Buchstaben oder Ziffer</numerusform>
            <numerusform>Dieser Code ist zu lang: Ein Code hat höchstens %n Buchstaben oder Ziffern</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>That code is too short: a code has at least %n letters or digits</source>
        <translation>
            <numerusform>Dieser Code ist zu kurz: Ein Code hat mindestens %n Buchstaben oder Ziffer</numerusform>
            <numerusform>Dieser Code ist zu kurz: Ein Code hat mindestens %n Buchstaben oder Ziffern</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n heartbeats from %1 while you were away</source>
        <translation>
            <numerusform>%n Herzschlag von %1, während du weg warst</numerusform>
            <numerusform>%n Herzschläge von %1, während du weg warst</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AddSection</name>
    <message>
        <source>Add someone</source>
        <translation>Jemanden hinzufügen</translation>
    </message>
    <message>
        <source>Add your first person</source>
        <translation>Füge deine erste Person hinzu</translation>
    </message>
    <message>
        <source>Create a code and share it, or enter theirs.</source>
        <translation>Erstelle einen Code zum Teilen oder gib einen erhaltenen ein.</translation>
    </message>
    <message>
        <source>Their code</source>
        <translation>Erhaltener Code</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>Beitreten</translation>
    </message>
    <message>
        <source>Create a new code</source>
        <translation>Neuen Code erstellen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>CardMenu</name>
    <message>
        <source>Copy invite for %1</source>
        <translation>Einladung für %1 kopieren</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Show QR code</source>
        <translation>QR-Code zeigen</translation>
    </message>
    <message>
        <source>Tap a rhythm…</source>
        <translation>Rhythmus tippen…</translation>
    </message>
</context>
<context>
    <name>ConnectionText</name>
    <message>
        <source>Not paired</source>
        <translation>Nicht gekoppelt</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Verbinde…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Offline, retrying…</source>
        <translation>Offline, neuer Versuch…</translation>
    </message>
    <message>
        <source>Join failed: %1</source>
        <translation>Beitreten fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Can&apos;t reach the server</source>
        <translation>Server nicht erreichbar</translation>
    </message>
    <message>
        <source>The server refused the key</source>
        <translation>Der Server hat den Schlüssel abgelehnt</translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not trusted</source>
        <translation>Dem Zertifikat des Servers wird nicht vertraut</translation>
    </message>
    <message>
        <source>Held back by a server limit</source>
        <translation>Von einem Serverlimit zurückgehalten</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 Std.</translation>
    </message>
    <message>
        <source>%1 d</source>
        <translation>%1 Tg.</translation>
    </message>
    <message>
        <source>Connected for %1</source>
        <translation>Verbunden seit %1</translation>
    </message>
    <message>
        <source>Offline · %1</source>
        <translation>Offline · %1</translation>
    </message>
    <message>
        <source>Offline for %1 · %2</source>
        <translation>Offline seit %1 · %2</translation>
    </message>
    <message>
        <source>Server unreachable</source>
        <translation>Server nicht erreichbar</translation>
    </message>
    <message>
        <source>Key refused</source>
        <translation>Schlüssel abgelehnt</translation>
    </message>
    <message>
        <source>Certificate not trusted</source>
        <translation>Zertifikat nicht vertraut</translation>
    </message>
    <message>
        <source>Server limit, waiting</source>
        <translation>Serverlimit, warte</translation>
    </message>
</context>
<context>
    <name>HeartButton</name>
    <message>
        <source>Send a heartbeat</source>
        <translation>Herzschlag senden</translation>
    </message>
    <message>
        <source>Send a heartbeat, or hold to tap a rhythm of your own</source>
        <translation>Herzschlag senden, oder halten und einen eigenen Rhythmus tippen</translation>
    </message>
</context>
<context>
    <name>InvitationLink</name>
    <message>
        <source>This is not a Thrumlet invitation link.</source>
        <translation>Das ist kein Einladungslink für Thrumlet.</translation>
    </message>
    <message>
        <source>This link is too long to be a Thrumlet invitation.</source>
        <translation>Dieser Link ist zu lang für eine Thrumlet-Einladung.</translation>
    </message>
    <message>
        <source>The link holds no usable pairing code.</source>
        <translation>Der Link enthält keinen brauchbaren Kopplungscode.</translation>
    </message>
    <message>
        <source>The link&apos;s server does not use https://, so Thrumlet will not connect to it.</source>
        <translation>Der Server des Links nutzt kein https://, deshalb verbindet sich Thrumlet nicht mit ihm.</translation>
    </message>
    <message>
        <source>The link names no usable server.</source>
        <translation>Der Link nennt keinen brauchbaren Server.</translation>
    </message>
    <message>
        <source>The link&apos;s server key is missing or malformed.</source>
        <translation>Der Serverschlüssel im Link fehlt oder ist fehlerhaft.</translation>
    </message>
    <message>
        <source>The link holds something Thrumlet invitations never carry, so it was not used.</source>
        <translation>Der Link enthält etwas, das Thrumlet-Einladungen nie enthalten, deshalb wurde er nicht verwendet.</translation>
    </message>
</context>
<context>
    <name>InvitationPrompt</name>
    <message>
        <source>You are already paired on %1. Nothing changed.</source>
        <translation>Du bist mit %1 bereits gekoppelt. Nichts wurde geändert.</translation>
    </message>
    <message>
        <source>Checking the server at %1…</source>
        <translation>Prüfe den Server %1…</translation>
    </message>
</context>
<context>
    <name>InvitationView</name>
    <message>
        <source>Join this invitation?</source>
        <translation>Dieser Einladung folgen?</translation>
    </message>
    <message>
        <source>This link can&apos;t be used</source>
        <translation>Dieser Link ist nicht verwendbar</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>This computer has not used this server before. Join only if you know who sent you the link.</source>
        <translation>Dieser Computer hat diesen Server noch nie benutzt. Tritt nur bei, wenn du weißt, wer dir den Link geschickt hat.</translation>
    </message>
    <message>
        <source>This computer already meets people on this server.</source>
        <translation>Dieser Computer trifft auf diesem Server bereits andere.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>Beitreten</translation>
    </message>
</context>
<context>
    <name>InvitationWindow</name>
    <message>
        <source>Join on Thrumlet</source>
        <translation>Auf Thrumlet beitreten</translation>
    </message>
</context>
<context>
    <name>Invite</name>
    <message>
        <source>Join me on Thrumlet so we can feel each other&apos;s heartbeat 💗</source>
        <translation>Komm zu mir auf Thrumlet, damit wir gegenseitig unseren Herzschlag spüren 💗</translation>
    </message>
    <message>
        <source>My code: %1</source>
        <translation>Mein Code: %1</translation>
    </message>
    <message>
        <source>Don&apos;t have Thrumlet yet? Download it free: %1</source>
        <translation>Noch kein Thrumlet? Hier kostenlos herunterladen: %1</translation>
    </message>
    <message>
        <source>Open this link to join: %1</source>
        <translation>Öffne diesen Link, um beizutreten: %1</translation>
    </message>
    <message>
        <source>Thrumlet already installed? This opens it: %1</source>
        <translation>Thrumlet schon installiert? Das öffnet es: %1</translation>
    </message>
    <message>
        <source>Open this link in Thrumlet to join: %1</source>
        <translation>Öffne diesen Link in Thrumlet, um beizutreten: %1</translation>
    </message>
</context>
<context>
    <name>LoginItem</name>
    <message>
        <source>the folder %1 could not be created</source>
        <translation>der Ordner %1 konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>there is no autostart entry at %1</source>
        <translation>unter %1 gibt es keinen Autostart-Eintrag</translation>
    </message>
</context>
<context>
    <name>Mailbox</name>
    <message>
        <source>Partner</source>
        <translation>Partner</translation>
    </message>
</context>
<context>
    <name>MenuView</name>
    <message>
        <source>Feel each other, quietly.</source>
        <translation>Einander spüren, ganz leise.</translation>
    </message>
    <message>
        <source>Open at login</source>
        <translation>Autostart</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Quit Thrumlet</source>
        <translation>Thrumlet beenden</translation>
    </message>
    <message>
        <source>Felt on the touchpad</source>
        <translation>Auf dem Touchpad zu spüren</translation>
    </message>
    <message>
        <source>Felt as a sound</source>
        <translation>Als Ton zu spüren</translation>
    </message>
    <message>
        <source>Not felt: no sound output</source>
        <translation>Nicht spürbar: kein Ton</translation>
    </message>
    <message>
        <source>Tell them when I feel it</source>
        <translation>Sagen, wenn ich es spüre</translation>
    </message>
</context>
<context>
    <name>Pattern</name>
    <message>
        <source>Heartbeat</source>
        <translation>Herzschlag</translation>
    </message>
    <message>
        <source>Tap</source>
        <translation>Stupser</translation>
    </message>
    <message>
        <source>Double tap</source>
        <translation>Doppelstupser</translation>
    </message>
    <message>
        <source>Their rhythm</source>
        <translation>Ihr Rhythmus</translation>
    </message>
    <message>
        <source>Your rhythm</source>
        <translation>Dein Rhythmus</translation>
    </message>
</context>
<context>
    <name>PatternChip</name>
    <message>
        <source>Send %1</source>
        <translation>%1 senden</translation>
    </message>
</context>
<context>
    <name>PresenceRules</name>
    <message>
        <source>No one added yet</source>
        <translation>Noch niemand hinzugefügt</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message numerus="yes">
        <source>Connected %1 of %n</source>
        <translation>
            <numerusform>Verbunden: %1 von %n</numerusform>
            <numerusform>Verbunden: %1 von %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QrCodeWindow</name>
    <message>
        <source>This invitation is too long for a QR code. Copy it instead.</source>
        <translation>Diese Einladung ist für einen QR-Code zu lang. Kopiere sie stattdessen.</translation>
    </message>
    <message>
        <source>Point a phone&apos;s camera here to open the invitation to %1.</source>
        <translation>Richte die Kamera eines Handys hierauf, um die Einladung zu %1 zu öffnen.</translation>
    </message>
    <message>
        <source>Invitation to %1</source>
        <translation>Einladung zu %1</translation>
    </message>
</context>
<context>
    <name>RhythmChip</name>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Send %1</source>
        <translation>%1 senden</translation>
    </message>
</context>
<context>
    <name>RhythmPad</name>
    <message>
        <source>Tap a rhythm here or with the space bar</source>
        <translation>Tippe hier oder mit der Leertaste einen Rhythmus</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Play it again</source>
        <translation>Noch einmal abspielen</translation>
    </message>
    <message>
        <source>Tap it again</source>
        <translation>Neu tippen</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message numerus="yes">
        <source>%n rhythms are kept already: remove one to keep this one</source>
        <translation>
            <numerusform>%n Rhythmus ist schon gespeichert: entferne ihn, um diesen zu behalten</numerusform>
            <numerusform>%n Rhythmen sind schon gespeichert: entferne einen, um diesen zu behalten</numerusform>
        </translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>SampleModel</name>
    <message>
        <source>Mom&apos;s MacBook Air</source>
        <translation>Mamas MacBook Air</translation>
    </message>
    <message>
        <source>Dad&apos;s iMac</source>
        <translation>Papas iMac</translation>
    </message>
</context>
<context>
    <name>ServerProblem</name>
    <message>
        <source>Can&apos;t reach the server at %1.</source>
        <translation>Der Server %1 ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>The server refused the key.</source>
        <translation>Der Server hat den Schlüssel abgelehnt.</translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not trusted.</source>
        <translation>Dem Zertifikat des Servers wird nicht vertraut.</translation>
    </message>
    <message>
        <source>The server at %1 does not use https://, so Thrumlet will not connect to it.</source>
        <translation>Der Server %1 nutzt kein https://, deshalb verbindet sich Thrumlet nicht mit ihm.</translation>
    </message>
    <message>
        <source>%1 answered, but it is not a Thrumlet server.</source>
        <translation>%1 hat geantwortet, ist aber kein Thrumlet-Server.</translation>
    </message>
    <message>
        <source>To pair, open an invitation link, or choose a server with thrumlet --backend.</source>
        <translation>Zum Koppeln öffne einen Einladungslink oder wähle einen Server mit thrumlet --backend.</translation>
    </message>
</context>
<context>
    <name>UpdateNoticeView</name>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Open download page</source>
        <translation>Downloadseite öffnen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ViewRules</name>
    <message>
        <source>Live</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>Ctrl+Alt+%1</source>
        <translation>Strg+Alt+%1</translation>
    </message>
    <message>
        <source>Press %1 anywhere to send a heartbeat</source>
        <translation>Drücke überall %1, um einen Herzschlag zu senden</translation>
    </message>
    <message>
        <source>Code %1</source>
        <translation>Code %1</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Abwesend</translation>
    </message>
    <message>
        <source>On their iPhone</source>
        <translation>Am iPhone</translation>
    </message>
    <message>
        <source>At their computer</source>
        <translation>Am Computer</translation>
    </message>
    <message>
        <source>Phone · gets a notification</source>
        <translation>Per Handy erreichbar</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Waiting to join</source>
        <translation>Wartet auf Beitritt</translation>
    </message>
    <message>
        <source>Send to %1</source>
        <translation>An %1 senden</translation>
    </message>
    <message>
        <source>Ctrl+Alt+T or double-tap with four fingers</source>
        <translation>Strg+Alt+T oder mit vier Fingern doppelt tippen</translation>
    </message>
    <message>
        <source>or press Ctrl+Alt+T anywhere</source>
        <translation>oder überall Strg+Alt+T drücken</translation>
    </message>
    <message>
        <source>or double-tap with four fingers, or bind a key to thrumlet --quick-send 0</source>
        <translation>oder mit vier Fingern doppelt tippen oder eine Taste mit thrumlet --quick-send 0 belegen</translation>
    </message>
    <message>
        <source>or bind a key to thrumlet --quick-send 0</source>
        <translation>oder eine Taste mit thrumlet --quick-send 0 belegen</translation>
    </message>
    <message>
        <source>This desktop lets no app take Ctrl+Alt keys. Add a custom shortcut in your keyboard settings that runs “thrumlet --quick-send 0” for the heart, or 1 to 9 for the people in order.</source>
        <translation>Dieser Desktop lässt keine App Strg+Alt-Tasten belegen. Lege in deinen Tastatureinstellungen ein eigenes Tastenkürzel an, das „thrumlet --quick-send 0“ für das Herz ausführt, oder 1 bis 9 für die Personen der Reihe nach.</translation>
    </message>
    <message>
        <source>Rest a finger on the touchpad to feel it</source>
        <translation>Leg einen Finger aufs Touchpad, um ihn zu spüren</translation>
    </message>
    <message>
        <source>It plays as soon as you&apos;re back at the computer</source>
        <translation>Wird abgespielt, sobald du wieder am Computer bist</translation>
    </message>
    <message>
        <source>On their phone</source>
        <translation>Am Handy</translation>
    </message>
    <message>
        <source>Felt at %1</source>
        <translation>Gespürt um %1</translation>
    </message>
    <message>
        <source>Delivered</source>
        <translation>Angekommen</translation>
    </message>
    <message>
        <source>Waiting to be felt</source>
        <translation>Noch nicht gespürt</translation>
    </message>
</context>
<context>
    <name>Welcome</name>
    <message>
        <source>Welcome to Thrumlet</source>
        <translation>Willkommen bei Thrumlet</translation>
    </message>
</context>
<context>
    <name>WelcomeView</name>
    <message>
        <source>Click here</source>
        <translation>Hier klicken</translation>
    </message>
    <message>
        <source>Thrumlet lives in your system tray</source>
        <translation>Thrumlet wohnt in deiner Systemleiste</translation>
    </message>
    <message>
        <source>Thrumlet lives in its own window</source>
        <translation>Thrumlet wohnt in einem eigenen Fenster</translation>
    </message>
    <message>
        <source>Click the ♡ in the system tray, on the panel at the edge of your screen. That&apos;s where you send heartbeats and see who&apos;s around. Thrumlet starts by itself when you log in.</source>
        <translation>Klick auf das ♡ in der Systemleiste, auf der Leiste am Bildschirmrand. Dort sendest du Herzschläge und siehst, wer da ist. Thrumlet startet von selbst, wenn du dich anmeldest.</translation>
    </message>
    <message>
        <source>Your desktop shows no system tray, so Thrumlet opens as a window. Closing it keeps Thrumlet running; open it again from your launcher. That&apos;s where you send heartbeats and see who&apos;s around. Thrumlet starts by itself when you log in. On GNOME, the AppIndicator extension puts a ♡ in the top bar.</source>
        <translation>Dein Desktop zeigt keine Systemleiste, daher öffnet sich Thrumlet als Fenster. Schließt du es, läuft Thrumlet weiter; öffne es wieder über deinen Anwendungsstarter. Dort sendest du Herzschläge und siehst, wer da ist. Thrumlet startet von selbst, wenn du dich anmeldest. Unter GNOME setzt die Erweiterung AppIndicator ein ♡ in die obere Leiste.</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>Verstanden</translation>
    </message>
    <message>
        <source>Got an invitation link? Paste it here to join.</source>
        <translation>Hast du einen Einladungslink? Füge ihn hier ein, um beizutreten.</translation>
    </message>
    <message>
        <source>Invitation link</source>
        <translation>Einladungslink</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>thrumlet</name>
    <message>
        <source>the URL and the key may not hold line breaks or other control characters</source>
        <translation>URL und Schlüssel dürfen keine Zeilenumbrüche oder anderen Steuerzeichen enthalten</translation>
    </message>
    <message>
        <source>backend.conf: %1 (ca=); only the system&apos;s certificates are trusted</source>
        <translation>backend.conf: %1 (ca=); nur den Zertifikaten des Systems wird vertraut</translation>
    </message>
    <message>
        <source>a value holds a control character</source>
        <translation>ein Wert enthält ein Steuerzeichen</translation>
    </message>
    <message>
        <source>%1 holds a control character</source>
        <translation>%1 enthält ein Steuerzeichen</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 ist keine Datei</translation>
    </message>
    <message>
        <source>%1 is larger than %2 KiB</source>
        <translation>%1 ist größer als %2 KiB</translation>
    </message>
    <message>
        <source>cannot read %1 (%2)</source>
        <translation>%1 kann nicht gelesen werden (%2)</translation>
    </message>
    <message>
        <source>no PEM certificate in %1</source>
        <translation>kein PEM-Zertifikat in %1</translation>
    </message>
</context>
<context>
    <name>thrumlet::DesktopApp</name>
    <message>
        <source>Open Thrumlet</source>
        <translation>Thrumlet öffnen</translation>
    </message>
    <message>
        <source>Send a heartbeat</source>
        <translation>Herzschlag senden</translation>
    </message>
    <message>
        <source>Send a heartbeat to %1</source>
        <translation>Herzschlag an %1 senden</translation>
    </message>
    <message>
        <source>Quit Thrumlet</source>
        <translation>Thrumlet beenden</translation>
    </message>
    <message>
        <source>Heartbeat from %1</source>
        <translation>Herzschlag von %1</translation>
    </message>
</context>
<context>
    <name>thrumlet::FreedesktopNotifications</name>
    <message>
        <source>Open Thrumlet</source>
        <translation>Thrumlet öffnen</translation>
    </message>
</context>
<context>
    <name>thrumlet::Model</name>
    <message>
        <source>Computer</source>
        <translation>Computer</translation>
    </message>
</context>
<context>
    <name>thrumlet::PortalHotKeys</name>
    <message>
        <source>Send a heartbeat (Ctrl+Alt+%1)</source>
        <translation>Herzschlag senden (Strg+Alt+%1)</translation>
    </message>
</context>
<context>
    <name>thrumlet::Updater</name>
    <message>
        <source>Couldn&apos;t check for updates: the release server did not answer in time.</source>
        <translation>Suche nach Updates fehlgeschlagen: Der Server hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>Couldn&apos;t check for updates: %1</source>
        <translation>Suche nach Updates fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Thrumlet %1 is available. You have %2.</source>
        <translation>Thrumlet %1 ist verfügbar. Du hast %2.</translation>
    </message>
    <message>
        <source>You&apos;re up to date: Thrumlet %1 is the newest version.</source>
        <translation>Alles aktuell: Thrumlet %1 ist die neueste Version.</translation>
    </message>
    <message>
        <source>Couldn&apos;t check for updates: the release feed could not be read.</source>
        <translation>Suche nach Updates fehlgeschlagen: Die Versionsliste war nicht lesbar.</translation>
    </message>
</context>
<context>
    <name>thrumlet::ViewModel</name>
    <message>
        <source>Code %1</source>
        <translation>Code %1</translation>
    </message>
</context>
</TS>
