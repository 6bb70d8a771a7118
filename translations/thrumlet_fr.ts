<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ActivityTexts</name>
    <message>
        <source>Sending %1 to %2…</source>
        <translation>Envoi de %1 à %2…</translation>
    </message>
    <message>
        <source>Sent %1 to %2 at %3</source>
        <translation>%1 envoyé à %2 à %3</translation>
    </message>
    <message>
        <source>Saved %1. %2 gets it when they&apos;re back online.</source>
        <translation>%1 enregistré. %2 le recevra à son retour en ligne.</translation>
    </message>
    <message>
        <source>Couldn&apos;t send. Check your internet.</source>
        <translation>Envoi impossible. Vérifiez votre connexion Internet.</translation>
    </message>
    <message>
        <source>%1 from %2 at %3</source>
        <translation>%1 de %2 à %3</translation>
    </message>
    <message>
        <source>Couldn&apos;t change Open at login: %1</source>
        <translation>Impossible de modifier «&#xa0;Ouvrir à la connexion&#xa0;»&#xa0;: %1</translation>
    </message>
    <message>
        <source>Allow Thrumlet to start at login in your desktop&apos;s settings</source>
        <translation>Autorisez Thrumlet à démarrer à la connexion dans les réglages de votre bureau</translation>
    </message>
    <message numerus="yes">
        <source>That code is too long: a code has at most %n letters or digits</source>
        <translation>
            <numerusform>Ce code est trop long&#xa0;: un code a au plus %n lettre ou chiffre</numerusform>
            <numerusform>Ce code est trop long&#xa0;: un code a au plus %n lettres ou chiffres</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>That code is too short: a code has at least %n letters or digits</source>
        <translation>
            <numerusform>Ce code est trop court&#xa0;: un code a au moins %n lettre ou chiffre</numerusform>
            <numerusform>Ce code est trop court&#xa0;: un code a au moins %n lettres ou chiffres</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n heartbeats from %1 while you were away</source>
        <translation>
            <numerusform>%n battement de cœur de %1 pendant votre absence</numerusform>
            <numerusform>%n battements de cœur de %1 pendant votre absence</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AddSection</name>
    <message>
        <source>Add someone</source>
        <translation>Ajouter quelqu’un</translation>
    </message>
    <message>
        <source>Add your first person</source>
        <translation>Ajoutez votre première personne</translation>
    </message>
    <message>
        <source>Create a code and share it, or enter theirs.</source>
        <translation>Créez un code et partagez-le, ou saisissez le sien.</translation>
    </message>
    <message>
        <source>Their code</source>
        <translation>Code reçu</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>Rejoindre</translation>
    </message>
    <message>
        <source>Create a new code</source>
        <translation>Créer un nouveau code</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>CardMenu</name>
    <message>
        <source>Copy invite for %1</source>
        <translation>Copier l’invitation pour %1</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Retirer</translation>
    </message>
    <message>
        <source>Show QR code</source>
        <translation>Afficher le code QR</translation>
    </message>
    <message>
        <source>Tap a rhythm…</source>
        <translation>Taper un rythme…</translation>
    </message>
</context>
<context>
    <name>ConnectionText</name>
    <message>
        <source>Not paired</source>
        <translation>Non associé</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connexion…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Offline, retrying…</source>
        <translation>Hors ligne, nouvel essai…</translation>
    </message>
    <message>
        <source>Join failed: %1</source>
        <translation>Impossible de rejoindre&#xa0;: %1</translation>
    </message>
    <message>
        <source>Can&apos;t reach the server</source>
        <translation>Serveur injoignable</translation>
    </message>
    <message>
        <source>The server refused the key</source>
        <translation>Le serveur a refusé la clé</translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not trusted</source>
        <translation>Le certificat du serveur n’est pas fiable</translation>
    </message>
    <message>
        <source>Held back by a server limit</source>
        <translation>Retenu par une limite du serveur</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 d</source>
        <translation>%1 j</translation>
    </message>
    <message>
        <source>Connected for %1</source>
        <translation>Connecté depuis %1</translation>
    </message>
    <message>
        <source>Offline · %1</source>
        <translation>Hors ligne · %1</translation>
    </message>
    <message>
        <source>Offline for %1 · %2</source>
        <translation>Hors ligne depuis %1 · %2</translation>
    </message>
    <message>
        <source>Server unreachable</source>
        <translation>Serveur injoignable</translation>
    </message>
    <message>
        <source>Key refused</source>
        <translation>Clé refusée</translation>
    </message>
    <message>
        <source>Certificate not trusted</source>
        <translation>Certificat non fiable</translation>
    </message>
    <message>
        <source>Server limit, waiting</source>
        <translation>Limite du serveur, attente</translation>
    </message>
</context>
<context>
    <name>HeartButton</name>
    <message>
        <source>Send a heartbeat</source>
        <translation>Envoyer un battement de cœur</translation>
    </message>
    <message>
        <source>Send a heartbeat, or hold to tap a rhythm of your own</source>
        <translation>Envoyer un battement de cœur, ou maintenir pour taper votre propre rythme</translation>
    </message>
</context>
<context>
    <name>InvitationLink</name>
    <message>
        <source>This is not a Thrumlet invitation link.</source>
        <translation>Ce n’est pas un lien d’invitation Thrumlet.</translation>
    </message>
    <message>
        <source>This link is too long to be a Thrumlet invitation.</source>
        <translation>Ce lien est trop long pour être une invitation Thrumlet.</translation>
    </message>
    <message>
        <source>The link holds no usable pairing code.</source>
        <translation>Le lien ne contient aucun code d’appairage utilisable.</translation>
    </message>
    <message>
        <source>The link&apos;s server does not use https://, so Thrumlet will not connect to it.</source>
        <translation>Le serveur du lien n’utilise pas https://, Thrumlet ne s’y connectera donc pas.</translation>
    </message>
    <message>
        <source>The link names no usable server.</source>
        <translation>Le lien ne désigne aucun serveur utilisable.</translation>
    </message>
    <message>
        <source>The link&apos;s server key is missing or malformed.</source>
        <translation>La clé du serveur manque dans le lien ou est mal formée.</translation>
    </message>
    <message>
        <source>The link holds something Thrumlet invitations never carry, so it was not used.</source>
        <translation>Le lien contient quelque chose que les invitations Thrumlet ne portent jamais : il n’a pas été utilisé.</translation>
    </message>
</context>
<context>
    <name>InvitationPrompt</name>
    <message>
        <source>You are already paired on %1. Nothing changed.</source>
        <translation>Vous êtes déjà appairé sur %1. Rien n’a changé.</translation>
    </message>
    <message>
        <source>Checking the server at %1…</source>
        <translation>Vérification du serveur %1…</translation>
    </message>
</context>
<context>
    <name>InvitationView</name>
    <message>
        <source>Join this invitation?</source>
        <translation>Accepter cette invitation ?</translation>
    </message>
    <message>
        <source>This link can&apos;t be used</source>
        <translation>Ce lien est inutilisable</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Serveur</translation>
    </message>
    <message>
        <source>This computer has not used this server before. Join only if you know who sent you the link.</source>
        <translation>Cet ordinateur n’a jamais utilisé ce serveur. Ne rejoignez que si vous savez qui vous a envoyé le lien.</translation>
    </message>
    <message>
        <source>This computer already meets people on this server.</source>
        <translation>Cet ordinateur retrouve déjà des personnes sur ce serveur.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>Rejoindre</translation>
    </message>
</context>
<context>
    <name>InvitationWindow</name>
    <message>
        <source>Join on Thrumlet</source>
        <translation>Rejoindre sur Thrumlet</translation>
    </message>
</context>
<context>
    <name>Invite</name>
    <message>
        <source>Join me on Thrumlet so we can feel each other&apos;s heartbeat 💗</source>
        <translation>Rejoins-moi sur Thrumlet pour qu’on sente battre nos cœurs 💗</translation>
    </message>
    <message>
        <source>My code: %1</source>
        <translation>Mon code&#xa0;: %1</translation>
    </message>
    <message>
        <source>Don&apos;t have Thrumlet yet? Download it free: %1</source>
        <translation>Pas encore Thrumlet&#xa0;? Télécharge-le gratuitement&#xa0;: %1</translation>
    </message>
    <message>
        <source>Open this link to join: %1</source>
        <translation>Ouvrez ce lien pour rejoindre : %1</translation>
    </message>
    <message>
        <source>Thrumlet already installed? This opens it: %1</source>
        <translation>Thrumlet déjà installé ? Ceci l’ouvre : %1</translation>
    </message>
    <message>
        <source>Open this link in Thrumlet to join: %1</source>
        <translation>Ouvrez ce lien dans Thrumlet pour rejoindre : %1</translation>
    </message>
</context>
<context>
    <name>LoginItem</name>
    <message>
        <source>the folder %1 could not be created</source>
        <translation>le dossier %1 n’a pas pu être créé</translation>
    </message>
    <message>
        <source>there is no autostart entry at %1</source>
        <translation>il n’y a pas d’entrée de démarrage automatique à %1</translation>
    </message>
</context>
<context>
    <name>Mailbox</name>
    <message>
        <source>Partner</source>
        <translation>Partenaire</translation>
    </message>
</context>
<context>
    <name>MenuView</name>
    <message>
        <source>Feel each other, quietly.</source>
        <translation>Se sentir proches, en silence.</translation>
    </message>
    <message>
        <source>Open at login</source>
        <translation>Ouvrir à la connexion</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Rechercher des mises à jour</translation>
    </message>
    <message>
        <source>Quit Thrumlet</source>
        <translation>Quitter Thrumlet</translation>
    </message>
    <message>
        <source>Felt on the touchpad</source>
        <translation>Ressenti sur le pavé tactile</translation>
    </message>
    <message>
        <source>Felt as a sound</source>
        <translation>Ressenti par un son</translation>
    </message>
    <message>
        <source>Not felt: no sound output</source>
        <translation>Ni son ni toucher</translation>
    </message>
    <message>
        <source>Tell them when I feel it</source>
        <translation>Leur dire quand je le sens</translation>
    </message>
</context>
<context>
    <name>Pattern</name>
    <message>
        <source>Heartbeat</source>
        <translation>Battement de cœur</translation>
    </message>
    <message>
        <source>Tap</source>
        <translation>Petite tape</translation>
    </message>
    <message>
        <source>Double tap</source>
        <translation>Double tape</translation>
    </message>
    <message>
        <source>Their rhythm</source>
        <translation>Son rythme</translation>
    </message>
    <message>
        <source>Your rhythm</source>
        <translation>Votre rythme</translation>
    </message>
</context>
<context>
    <name>PatternChip</name>
    <message>
        <source>Send %1</source>
        <translation>Envoyer «&#xa0;%1&#xa0;»</translation>
    </message>
</context>
<context>
    <name>PresenceRules</name>
    <message>
        <source>No one added yet</source>
        <translation>Personne pour l’instant</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message numerus="yes">
        <source>Connected %1 of %n</source>
        <translation>
            <numerusform>Connecté&#xa0;: %1 sur %n</numerusform>
            <numerusform>Connectés&#xa0;: %1 sur %n</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QrCodeWindow</name>
    <message>
        <source>This invitation is too long for a QR code. Copy it instead.</source>
        <translation>Cette invitation est trop longue pour un code QR. Copiez-la plutôt.</translation>
    </message>
    <message>
        <source>Point a phone&apos;s camera here to open the invitation to %1.</source>
        <translation>Pointez l’appareil photo d’un téléphone ici pour ouvrir l’invitation à %1.</translation>
    </message>
    <message>
        <source>Invitation to %1</source>
        <translation>Invitation à %1</translation>
    </message>
</context>
<context>
    <name>RhythmChip</name>
    <message>
        <source>Remove</source>
        <translation>Retirer</translation>
    </message>
    <message>
        <source>Send %1</source>
        <translation>Envoyer «&#xa0;%1&#xa0;»</translation>
    </message>
</context>
<context>
    <name>RhythmPad</name>
    <message>
        <source>Tap a rhythm here or with the space bar</source>
        <translation>Tapez un rythme ici ou avec la barre d’espace</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Play it again</source>
        <translation>Réécouter</translation>
    </message>
    <message>
        <source>Tap it again</source>
        <translation>Retaper</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Garder</translation>
    </message>
    <message numerus="yes">
        <source>%n rhythms are kept already: remove one to keep this one</source>
        <translation>
            <numerusform>%n rythme est déjà gardé&#xa0;: retirez-le pour garder celui-ci</numerusform>
            <numerusform>%n rythmes sont déjà gardés&#xa0;: retirez-en un pour garder celui-ci</numerusform>
        </translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>SampleModel</name>
    <message>
        <source>Mom&apos;s MacBook Air</source>
        <translation>MacBook de maman</translation>
    </message>
    <message>
        <source>Dad&apos;s iMac</source>
        <translation>iMac de papa</translation>
    </message>
</context>
<context>
    <name>ServerProblem</name>
    <message>
        <source>Can&apos;t reach the server at %1.</source>
        <translation>Impossible de joindre le serveur %1.</translation>
    </message>
    <message>
        <source>The server refused the key.</source>
        <translation>Le serveur a refusé la clé.</translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not trusted.</source>
        <translation>Le certificat du serveur n’est pas reconnu comme fiable.</translation>
    </message>
    <message>
        <source>The server at %1 does not use https://, so Thrumlet will not connect to it.</source>
        <translation>Le serveur %1 n’utilise pas https://, Thrumlet ne s’y connectera donc pas.</translation>
    </message>
    <message>
        <source>%1 answered, but it is not a Thrumlet server.</source>
        <translation>%1 a répondu, mais ce n’est pas un serveur Thrumlet.</translation>
    </message>
    <message>
        <source>To pair, open an invitation link, or choose a server with thrumlet --backend.</source>
        <translation>Pour vous associer, ouvrez un lien d’invitation ou choisissez un serveur avec thrumlet --backend.</translation>
    </message>
</context>
<context>
    <name>UpdateNoticeView</name>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Open download page</source>
        <translation>Ouvrir la page de téléchargement</translation>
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
        <translation>En direct</translation>
    </message>
    <message>
        <source>Ctrl+Alt+%1</source>
        <translation>Ctrl+Alt+%1</translation>
    </message>
    <message>
        <source>Press %1 anywhere to send a heartbeat</source>
        <translation>Appuyez sur %1 n’importe où pour envoyer un battement de cœur</translation>
    </message>
    <message>
        <source>Code %1</source>
        <translation>Code %1</translation>
    </message>
    <message>
        <source>Away</source>
        <translation>Absent</translation>
    </message>
    <message>
        <source>On their iPhone</source>
        <translation>Sur son iPhone</translation>
    </message>
    <message>
        <source>At their computer</source>
        <translation>Au clavier</translation>
    </message>
    <message>
        <source>Phone · gets a notification</source>
        <translation>Joignable sur mobile</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Hors ligne</translation>
    </message>
    <message>
        <source>Waiting to join</source>
        <translation>En attente de l’autre</translation>
    </message>
    <message>
        <source>Send to %1</source>
        <translation>Envoyer à %1</translation>
    </message>
    <message>
        <source>Ctrl+Alt+T or double-tap with four fingers</source>
        <translation>Ctrl+Alt+T ou touchez deux fois avec quatre doigts</translation>
    </message>
    <message>
        <source>or press Ctrl+Alt+T anywhere</source>
        <translation>ou appuyez sur Ctrl+Alt+T n’importe où</translation>
    </message>
    <message>
        <source>or double-tap with four fingers, or bind a key to thrumlet --quick-send 0</source>
        <translation>ou touchez deux fois avec quatre doigts, ou associez une touche à thrumlet --quick-send 0</translation>
    </message>
    <message>
        <source>or bind a key to thrumlet --quick-send 0</source>
        <translation>ou associez une touche à thrumlet --quick-send 0</translation>
    </message>
    <message>
        <source>This desktop lets no app take Ctrl+Alt keys. Add a custom shortcut in your keyboard settings that runs “thrumlet --quick-send 0” for the heart, or 1 to 9 for the people in order.</source>
        <translation>Ce bureau ne laisse aucune application utiliser les touches Ctrl+Alt. Ajoutez dans les réglages du clavier un raccourci personnalisé qui lance «&#xa0;thrumlet --quick-send 0&#xa0;» pour le cœur, ou 1 à 9 pour les personnes dans l’ordre.</translation>
    </message>
    <message>
        <source>Rest a finger on the touchpad to feel it</source>
        <translation>Posez un doigt sur le pavé tactile pour le sentir</translation>
    </message>
    <message>
        <source>It plays as soon as you&apos;re back at the computer</source>
        <translation>Il sera joué dès votre retour devant l’ordinateur</translation>
    </message>
    <message>
        <source>On their phone</source>
        <translation>Sur son téléphone</translation>
    </message>
    <message>
        <source>Felt at %1</source>
        <translation>Senti à %1</translation>
    </message>
    <message>
        <source>Delivered</source>
        <translation>Arrivé</translation>
    </message>
    <message>
        <source>Waiting to be felt</source>
        <translation>Pas encore senti</translation>
    </message>
</context>
<context>
    <name>Welcome</name>
    <message>
        <source>Welcome to Thrumlet</source>
        <translation>Bienvenue dans Thrumlet</translation>
    </message>
</context>
<context>
    <name>WelcomeView</name>
    <message>
        <source>Click here</source>
        <translation>Cliquez ici</translation>
    </message>
    <message>
        <source>Thrumlet lives in your system tray</source>
        <translation>Thrumlet vit dans la zone de notification</translation>
    </message>
    <message>
        <source>Thrumlet lives in its own window</source>
        <translation>Thrumlet vit dans sa propre fenêtre</translation>
    </message>
    <message>
        <source>Click the ♡ in the system tray, on the panel at the edge of your screen. That&apos;s where you send heartbeats and see who&apos;s around. Thrumlet starts by itself when you log in.</source>
        <translation>Cliquez sur le ♡ de la zone de notification, sur le panneau au bord de l’écran. C’est là que vous envoyez des battements de cœur et voyez qui est là. Thrumlet démarre tout seul à l’ouverture de votre session.</translation>
    </message>
    <message>
        <source>Your desktop shows no system tray, so Thrumlet opens as a window. Closing it keeps Thrumlet running; open it again from your launcher. That&apos;s where you send heartbeats and see who&apos;s around. Thrumlet starts by itself when you log in. On GNOME, the AppIndicator extension puts a ♡ in the top bar.</source>
        <translation>Votre bureau n’affiche pas de zone de notification, Thrumlet s’ouvre donc dans une fenêtre. La fermer laisse Thrumlet tourner&#xa0;; rouvrez-la depuis votre lanceur d’applications. C’est là que vous envoyez des battements de cœur et voyez qui est là. Thrumlet démarre tout seul à l’ouverture de votre session. Sous GNOME, l’extension AppIndicator ajoute un ♡ dans la barre supérieure.</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>Compris</translation>
    </message>
    <message>
        <source>Got an invitation link? Paste it here to join.</source>
        <translation>Vous avez un lien d’invitation&#xa0;? Collez-le ici pour rejoindre.</translation>
    </message>
    <message>
        <source>Invitation link</source>
        <translation>Lien d’invitation</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
</context>
<context>
    <name>thrumlet</name>
    <message>
        <source>the URL and the key may not hold line breaks or other control characters</source>
        <translation>l’URL et la clé ne peuvent contenir ni saut de ligne ni autre caractère de contrôle</translation>
    </message>
    <message>
        <source>backend.conf: %1 (ca=); only the system&apos;s certificates are trusted</source>
        <translation>backend.conf : %1 (ca=) ; seuls les certificats du système sont reconnus</translation>
    </message>
    <message>
        <source>a value holds a control character</source>
        <translation>une valeur contient un caractère de contrôle</translation>
    </message>
    <message>
        <source>%1 holds a control character</source>
        <translation>%1 contient un caractère de contrôle</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 n’est pas un fichier</translation>
    </message>
    <message>
        <source>%1 is larger than %2 KiB</source>
        <translation>%1 dépasse %2 Kio</translation>
    </message>
    <message>
        <source>cannot read %1 (%2)</source>
        <translation>impossible de lire %1 (%2)</translation>
    </message>
    <message>
        <source>no PEM certificate in %1</source>
        <translation>aucun certificat PEM dans %1</translation>
    </message>
</context>
<context>
    <name>thrumlet::DesktopApp</name>
    <message>
        <source>Open Thrumlet</source>
        <translation>Ouvrir Thrumlet</translation>
    </message>
    <message>
        <source>Send a heartbeat</source>
        <translation>Envoyer un battement de cœur</translation>
    </message>
    <message>
        <source>Send a heartbeat to %1</source>
        <translation>Envoyer un battement de cœur à %1</translation>
    </message>
    <message>
        <source>Quit Thrumlet</source>
        <translation>Quitter Thrumlet</translation>
    </message>
    <message>
        <source>Heartbeat from %1</source>
        <translation>Battement de cœur de %1</translation>
    </message>
</context>
<context>
    <name>thrumlet::FreedesktopNotifications</name>
    <message>
        <source>Open Thrumlet</source>
        <translation>Ouvrir Thrumlet</translation>
    </message>
</context>
<context>
    <name>thrumlet::Model</name>
    <message>
        <source>Computer</source>
        <translation>Ordinateur</translation>
    </message>
</context>
<context>
    <name>thrumlet::PortalHotKeys</name>
    <message>
        <source>Send a heartbeat (Ctrl+Alt+%1)</source>
        <translation>Envoyer un battement de cœur (Ctrl+Alt+%1)</translation>
    </message>
</context>
<context>
    <name>thrumlet::Updater</name>
    <message>
        <source>Couldn&apos;t check for updates: the release server did not answer in time.</source>
        <translation>Impossible de rechercher les mises à jour&#xa0;: le serveur n’a pas répondu à temps.</translation>
    </message>
    <message>
        <source>Couldn&apos;t check for updates: %1</source>
        <translation>Impossible de rechercher les mises à jour&#xa0;: %1</translation>
    </message>
    <message>
        <source>Thrumlet %1 is available. You have %2.</source>
        <translation>Thrumlet %1 est disponible. Vous utilisez la version %2.</translation>
    </message>
    <message>
        <source>You&apos;re up to date: Thrumlet %1 is the newest version.</source>
        <translation>Vous êtes à jour&#xa0;: Thrumlet %1 est la dernière version.</translation>
    </message>
    <message>
        <source>Couldn&apos;t check for updates: the release feed could not be read.</source>
        <translation>Impossible de rechercher les mises à jour&#xa0;: la liste des versions est illisible.</translation>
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
